#include "veklibhelper/server/fetch_ior.h"

#include <new>
#include <vector>

#include "platform/base/socket.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

constexpr std::uint32_t kFirstCapacity = 1024;
constexpr std::uint32_t kLastCapacity = 65536;

FetchedIor Attempt(const SAnsiString& host, std::int32_t port, const SAnsiString& kind,
                   std::uint32_t capacity) {
  std::vector<char> ior(capacity), name(capacity);
  std::uint32_t iorLength = capacity, nameLength = capacity;
  const std::uint32_t result =
      GetIOR(host.c_str(), port, kind.c_str(), ior.data(), &iorLength, name.data(), &nameLength);
  if (result != kGetIorOk) return {result, {}, {}};
  return {result, ior.data(), name.data()};
}

bool DropDomain(SAnsiString& host) {
  if (CZQSocket::isValidIPAddrString(host) || !host.contains('.')) return false;
  host.truncate(host.find('.'));
  return true;
}

}  // namespace

FetchedIor FetchIor(WideText wideHost, std::int32_t port, WideText wideKind) {
  FetchedIor fetched;
  try {
    SAnsiString host = ToSAnsiString(wideHost);
    const SAnsiString kind = ToSAnsiString(wideKind);
    for (std::uint32_t capacity = kFirstCapacity; capacity <= kLastCapacity;) {
      fetched = Attempt(host, port, kind, capacity);
      const bool mayBeMisnamed =
          fetched.result == kGetIorFailed || fetched.result == kGetIorUnknownHost;
      if (fetched.result == kGetIorBufferTooSmall) {
        capacity *= 2;
      } else if (!mayBeMisnamed || !DropDomain(host)) {
        break;
      }
    }
  } catch (const std::bad_alloc&) {
    // `fetched` is still a failure.
  }
  return fetched;
}

}  // namespace Veklibhelper500
