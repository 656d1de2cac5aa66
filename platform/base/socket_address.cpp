// Addresses as text and in the system's form.

#include <arpa/inet.h>
#include <net/if.h>

#include <algorithm>
#include <cstring>

#include "platform/base/internal/socket_support.h"
#include "platform/base/number_text.h"

namespace Nimbra500 {

using namespace sockets;

namespace {

SocketAddress Wrap(const auto& systemAddress) {
  SocketAddress address;
  std::memcpy(address.bytes, &systemAddress, sizeof systemAddress);
  return address;
}

// 0 for an interface that this machine does not have.
std::uint32_t ZoneIndex(const SAnsiString& zone) {
  std::uint32_t index = 0;
  return StringConvToInteger(zone, index) ? index : if_nametoindex(zone.c_str());
}

bool ReadPort(std::u16string_view text, std::int32_t& port) {
  std::uint16_t number = 0;
  if (text.empty() || text[0] == u'+' || !StringConvToInteger(text, number)) return false;
  port = number;
  return true;
}

bool IsShortFormOf(const SWCharString& shortName, const SWCharString& fullName) {
  const std::size_t dot = fullName.find(u'.');
  return dot != SWCharString::npos && shortName.equalsNoCase(fullName.view().substr(0, dot));
}

}  // namespace

int sockets::SystemFamily(std::uint16_t family) {
  return family == CZQSocket::kIPv4 ? AF_INET : family == CZQSocket::kIPv6 ? AF_INET6 : AF_UNSPEC;
}

std::uint16_t sockets::FamilyOf(const SocketAddress& address) {
  sa_family_t family = AF_UNSPEC;
  std::memcpy(&family, address.bytes + offsetof(sockaddr, sa_family), sizeof family);
  return family == AF_INET6 ? CZQSocket::kIPv6 : CZQSocket::kIPv4;
}

socklen_t sockets::SizeOf(const SocketAddress& address) {
  return FamilyOf(address) == CZQSocket::kIPv6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

std::optional<SocketAddress> sockets::ParseNumeric(const SAnsiString& text) {
  if (text.contains('\0') || text.ends_with('%')) return std::nullopt;

  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  if (inet_pton(AF_INET, text.c_str(), &v4.sin_addr) == 1) return Wrap(v4);

  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  const std::size_t percent = text.find('%');
  if (inet_pton(AF_INET6, text.substr(0, percent).c_str(), &v6.sin6_addr) != 1) return std::nullopt;
  if (percent != SAnsiString::npos) v6.sin6_scope_id = ZoneIndex(text.substr(percent + 1));
  return Wrap(v6);
}

void CZQSocket::setAny(SocketAddress& address, std::uint16_t family) {
  sockaddr any{};
  any.sa_family = static_cast<sa_family_t>(SystemFamily(family));
  address = Wrap(any);
}

void CZQSocket::setPort(SocketAddress& address, std::uint16_t port) {
  static_assert(offsetof(sockaddr_in, sin_port) == offsetof(sockaddr_in6, sin6_port));
  const in_port_t bytes = htons(port);
  std::memcpy(address.bytes + offsetof(sockaddr_in, sin_port), &bytes, sizeof bytes);
}

bool CZQSocket::isNumericIPv4(const HostText& text) {
  return !text.contains(':') && isValidIPAddrString(text);
}

bool CZQSocket::isNumericIPv6(const HostText& text) {
  return text.contains(':') && isValidIPAddrString(text);
}

bool CZQSocket::isValidIPAddrString(const HostText& text) { return ParseNumeric(text).has_value(); }

CZQSocket::SplitResult CZQSocket::splitNamePortDetailed(WideText text, SWCharString& name,
                                                        std::int32_t& port) {
  // A copy, because `text` may be a view of `name`.
  const SWCharString whole(text);
  name = whole;
  if (isNumericIPv6(whole)) return SplitResult::kOk;

  std::size_t hostEnd = 0;
  if (whole.starts_with(u'[')) {
    const std::size_t bracket = whole.find(u']');
    if (bracket == SWCharString::npos) return SplitResult::kMalformedHost;
    hostEnd = bracket + 1;
    if (hostEnd < whole.size() && whole[hostEnd] != u':') return SplitResult::kMalformedHost;
    name = whole.substr(1, bracket - 1);
  } else {
    hostEnd = whole.find(u':');
    name = whole.substr(0, hostEnd);
  }
  const bool isWellFormed =
      hostEnd >= whole.size() || ReadPort(whole.view().substr(hostEnd + 1), port);
  return isWellFormed ? SplitResult::kOk : SplitResult::kMalformedPort;
}

bool CZQSocket::splitNamePort(WideText text, SWCharString& name, std::int32_t& port) {
  return splitNamePortDetailed(text, name, port) == SplitResult::kOk;
}

SWCharString CZQSocket::appendPort(const HostText& host, std::int32_t port) {
  if (isNumericIPv6(host)) return SWCharString() << '[' << host << "]:" << port;
  return SWCharString() << host << ':' << port;
}

bool CZQSocket::matchhosts(const HostText& left, const HostText& right, std::int32_t defaultPort,
                           bool* partial) {
  if (partial) *partial = false;

  SWCharString leftHost, rightHost;
  std::int32_t leftPort = defaultPort, rightPort = defaultPort;
  if (!splitNamePort(SWCharString() << left, leftHost, leftPort) ||
      !splitNamePort(SWCharString() << right, rightHost, rightPort) || leftPort != rightPort) {
    return false;
  }

  const auto leftAddress = ParseNumeric(HostText(leftHost));
  const auto rightAddress = ParseNumeric(HostText(rightHost));
  if (leftAddress || rightAddress) {
    return leftAddress && rightAddress &&
           std::ranges::equal(leftAddress->bytes, rightAddress->bytes);
  }
  if (partial) *partial = IsShortFormOf(leftHost, rightHost) || IsShortFormOf(rightHost, leftHost);
  return leftHost.equalsNoCase(rightHost);
}

}  // namespace Nimbra500
