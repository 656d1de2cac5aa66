/*
 * Asks a host's port for an object reference, and tries again with larger buffers or a shorter
 * host name while that may help. Attempt makes one request with buffers of its own; FetchIor
 * decides from its result what to change.
 */
#include "veklibhelper/server/fetch_ior.h"

#include <new>
#include <vector>

#include "veklibhelper/server/short_host_name.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

constexpr std::uint32_t kFirstCapacity = 1024;
constexpr std::uint32_t kLastCapacity = 65536;

FetchedIor Attempt(WideText host, std::int32_t port, WideText kind, std::uint32_t capacity,
                   std::optional<std::int32_t> waitSeconds) {
  std::vector<char> ior(capacity), name(capacity);
  std::uint32_t iorLength = capacity, nameLength = capacity;
  bool isSilent = false;
  const std::uint32_t result =
      AskIorPort(ToSAnsiString(host).c_str(), port, ToSAnsiString(kind).c_str(), ior.data(),
                 &iorLength, name.data(), &nameLength, isSilent, waitSeconds);
  // On failure the buffers are ignored and both texts stay empty.
  if (result != kGetIorOk) return {result, isSilent, {}, {}};
  return {result, false, ior.data(), name.data()};
}

}  // namespace

FetchedIor FetchIor(WideText fullHost, std::int32_t port, WideText kind,
                    std::optional<std::int32_t> waitSeconds) {
  FetchedIor fetched;
  try {
    std::optional<SWCharString> host = SWCharString(fullHost);
    for (std::uint32_t capacity = kFirstCapacity; host && capacity <= kLastCapacity;) {
      fetched = Attempt(*host, port, kind, capacity, waitSeconds);
      if (fetched.result == kGetIorBufferTooSmall) {
        // Sizes run 1024, 2048 and so on up to 65536. If that is still too small, the loop ends
        // and this result is returned.
        capacity *= 2;
      } else if (!fetched.isSilent &&
                 (fetched.result == kGetIorFailed || fetched.result == kGetIorUnknownHost)) {
        // The search ends when there is no shorter name. A silent host is not tried again, and the
        // buffer size reached so far is kept.
        host = ShortHostName(*host);
      } else {
        break;
      }
    }
  } catch (const std::bad_alloc&) {
    // `fetched` is still a failure.
  }
  return fetched;
}

}  // namespace Veklibhelper500
