#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "platform/base/ref_count.h"

class CORBA_SystemException;

namespace Veklibhelper500 {

// The resource texts that users get from a VEKFrameworkException.
namespace FrameworkText {
inline constexpr std::uint32_t kNoRetriesLeft = 42010;
inline constexpr std::uint32_t kOutOfMemory = 42502;
inline constexpr std::uint32_t kSessionExpired = 61300;
inline constexpr std::uint32_t kSystemException = 61301;
inline constexpr std::uint32_t kNullService = 61302;
inline constexpr std::uint32_t kServerNotFound = 61303;
inline constexpr std::uint32_t kServerException = 61304;
inline constexpr std::uint32_t kFactoryFailed = 61306;
inline constexpr std::uint32_t kNoServer = 61307;
inline constexpr std::uint32_t kInvalidPort = 61308;
inline constexpr std::uint32_t kServiceListFailed = 61309;
inline constexpr std::uint32_t kManualRetry = 61310;
inline constexpr std::uint32_t kReconnectFailed = 61311;
inline constexpr std::uint32_t kIrrecoverable = 61312;
inline constexpr std::uint32_t kNoDescriptor = 61314;
inline constexpr std::uint32_t kNoServerForService = 65034;
}  // namespace FrameworkText

// These throw a VEKFrameworkException: OUT_OF_MEMORY, and for the central server `dxn`,
// INVALID_PORT and IOR_FAILURE.
[[noreturn]] void ThrowOutOfMemory();
[[noreturn]] void ThrowInvalidPort(const char16_t* dxn);
[[noreturn]] void ThrowNoIOR(const char16_t* dxn);

// These throw NULL_SERVICE: the service `svc` of `server` is nil, or of another interface.
[[noreturn]] void ThrowNullService(const char16_t* svc, const char16_t* server);
[[noreturn]] void ThrowNotNarrowed(const char16_t* svc, const char16_t* server);

// Throws RECONNECT_FAILED where the write side of a lock has been refused, as it is to a thread
// that holds the read side: what the caller asked for would have been written unguarded, and
// nothing has been. `holder` says whose lock the caller holds, and `subject` what it asked about.
[[noreturn]] void ThrowReadSideHeld(const char16_t* holder, const char16_t* subject);

// Throws OUT_OF_MEMORY if this process has no descriptor or memory left for a connection, and so
// `server` is not to blame for the failure that the caller has met.
void ThrowIfNoDescriptor(const char16_t* server);

// Whether `failure` says that the server did not answer in time, while connecting or during the
// call. Such a server may well accept a connection and still answer nothing.
bool IsTimeOut(const CORBA_SystemException& failure);

// Runs `work`, and reports a failed allocation in the framework's own way.
decltype(auto) MapOutOfMemory(auto&& work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    ThrowOutOfMemory();
  }
}

// `MakeRef`, with its arguments passed on as it takes them, and a failed allocation reported in
// that way.
template <class T, class... Args>
Nimbra500::CSmartRefCountPtr<T> NewCounted(Args&&... arguments) {
  return MapOutOfMemory([&] { return Nimbra500::MakeRef<T>(std::forward<Args>(arguments)...); });
}

}  // namespace Veklibhelper500
