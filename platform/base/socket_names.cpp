// Host and service names.

#include <netdb.h>

#include <algorithm>
#include <cstring>

#include "platform/base/internal/socket_support.h"

namespace Nimbra500 {

using namespace sockets;

namespace {

SAnsiString OrThisMachine(const SAnsiString& host) {
  return host.empty() ? CurrentResolver()->LocalHostName() : host;
}

// None sets the last error.
std::vector<SAnsiString> AddressTexts(const SAnsiString& host, std::uint16_t family) {
  const SAnsiString name = OrThisMachine(host);
  HostResolver::Answer answer;
  if (ParseNumeric(name)) {
    answer.addresses = {name};
  } else if (!name.empty()) {
    answer = CurrentResolver()->Addresses(name);
  }

  std::vector<SAnsiString> texts;
  for (const SAnsiString& text : answer.addresses) {
    const auto address = ParseNumeric(text);
    const bool isWanted =
        address && (family == CZQSocket::kAnyFamily || family == FamilyOf(*address));
    if (isWanted && std::ranges::count(texts, text) == 0) texts.push_back(text);
  }
  if (texts.empty()) FailLookUp(answer.mayRecover);
  return texts;
}

template <class SystemForm>
std::optional<SystemForm> FirstAddress(const HostText& host, std::uint16_t family) {
  SocketAddress address;
  if (!CZQSocket::gethostbyname(host, family, address)) return std::nullopt;
  SystemForm result;
  std::memcpy(&result, address.bytes, sizeof result);
  return result;
}

}  // namespace

std::vector<SocketAddress> sockets::Resolve(const SAnsiString& host, std::uint16_t family,
                                            std::uint16_t port) {
  std::vector<SocketAddress> addresses;
  for (const SAnsiString& text : AddressTexts(host, family)) {
    CZQSocket::setPort(addresses.emplace_back(*ParseNumeric(text)), port);
  }
  return addresses;
}

int CZQSocket::gethostname(SWCharString& name) {
  name = SWCharString() << CurrentResolver()->LocalHostName();
  return name.empty() ? FailLookUp(false) : 0;
}

int CZQSocket::gethostbyname(SWCharString& name) {
  if (gethostname(name) != 0) return -1;
  getcanonicalname(name, name);
  return 0;
}

bool CZQSocket::gethostbyname(const HostText& host, std::uint16_t family, SocketAddress& address) {
  const std::vector<SocketAddress> addresses = Resolve(host, family, 0);
  if (addresses.empty()) return false;
  address = addresses.front();
  return true;
}

bool CZQSocket::getipaddresses(const HostText& host, ZQArray<SWCharString>& addresses,
                               std::uint16_t family) {
  addresses.clear();
  for (const SAnsiString& text : AddressTexts(host, family)) addresses.emplace_back() << text;
  return !addresses.empty();
}

bool CZQSocket::getcanonicalname(const HostText& host, SWCharString& name) {
  const SAnsiString given = OrThisMachine(host);
  const SAnsiString canonical = given.empty() ? given : CurrentResolver()->CanonicalName(given);
  if (canonical.empty()) {
    FailLookUp(false);
    return false;
  }
  name = SWCharString() << canonical;
  return true;
}

ZQArray<SWCharString> CZQSocket::gethostnames(const HostText& host) {
  const SWCharString given = SWCharString() << OrThisMachine(host);
  SWCharString canonical;
  if (getcanonicalname(host, canonical)) {
    if (canonical.equalsNoCase(given)) return {given};
    return {given, canonical};
  }
  // This machine has its name, and an address is one, whether or not a name server knows them.
  if (!given.empty() && (host.empty() || isValidIPAddrString(host))) return {given};
  return {};
}

bool CZQSocket::isLoopbackIPv4(const HostText& host) {
  const auto address = FirstAddress<sockaddr_in>(host, kIPv4);
  return address && ntohl(address->sin_addr.s_addr) >> IN_CLASSA_NSHIFT == IN_LOOPBACKNET;
}

bool CZQSocket::isLoopbackIPv6(const HostText& host) {
  const auto address = FirstAddress<sockaddr_in6>(host, kIPv6);
  return address && IN6_IS_ADDR_LOOPBACK(&address->sin6_addr);
}

std::uint16_t CZQSocket::getportbyname(NarrowText service, std::uint16_t defaultPort) {
  servent entry{};
  servent* found = nullptr;
  char strings[4096];
  getservbyname_r(SAnsiString(service).c_str(), "tcp", &entry, strings, sizeof strings, &found);
  return found ? ntohs(static_cast<std::uint16_t>(found->s_port)) : defaultPort;
}

}  // namespace Nimbra500
