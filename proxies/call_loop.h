#pragma once

// What every operation of a fail-over proxy does. A generated override is one line:
//
//   CORBA_Long Store2Proxy::find(const CORBA_WChar* query, Rows*& rows) {
//     return CallWithFailOver<Store2>({m_managedSvc, m_lastError, kTraceSource}, &Store::find,
//                                     query, rows);
//   }

#include <functional>
#include <type_traits>

#include "platform/broker/call.h"
#include "vekframework/ManagedService.h"

namespace Veklibhelper500 {

// The proxy on whose behalf a call runs.
struct ProxyFrame {
  const ManagedServicePtr& service;
  Nimbra500::SWCharString& lastError;  // Why a re-validation last failed. Never cleared.
  const char* traceSource;
};

// Runs `attempt` on the service's stub, which it gets as the class with the id `stubId`, until it
// returns. After a failure that the stub helper calls recoverable, the service is re-validated and
// the attempt repeated, up to INVOKE_LOOP_INSANITY times. Throws VEKFrameworkException:
//
//   SESSION_FAILURE    the session has expired
//   NULL_SERVICE       there is no service, or its stub is of another class
//   IRRECOVERABLE      the helper allows no retry
//   RECONNECT_FAILED   the service got no new stub
//   MANUAL_RETRY       the retries are used up, or another caller replaced the stub first
//
// Whatever the helper does not judge passes unchanged. No lock is held during an attempt, and the
// loop has none of its own: a relogon comes through here while it holds a session's write lock.
void RunCallLoop(const ProxyFrame& proxy, const char* stubId,
                 const std::function<void(void* stub)>& attempt);

// What one attempt passes for a parameter: an in argument as it came, or a place of its own for an
// out argument. A servant in this process may fill that place and fail all the same.
template <class P>
P AttemptArgument(OBCallParameter<P>& parameter) {
  if constexpr (OBOutParameter<P>) {
    return parameter.returned.Place();
  } else {
    return parameter.argument;
  }
}

// Only the attempt that succeeds sets the out arguments, and what they held is not freed.
template <class Stub, class Declaring, class R, class... P>
R CallWithFailOver(const ProxyFrame& proxy, R (Declaring::*operation)(P...),
                   std::type_identity_t<P>... arguments) {
  OBReturned<R> result;
  const auto attemptWith = [&](Stub& stub, OBCallParameter<P>... parameters) {
    if constexpr (std::is_void_v<R>) {
      (stub.*operation)(AttemptArgument(parameters)...);
    } else {
      result.Place() = (stub.*operation)(AttemptArgument(parameters)...);
    }
    (parameters.Commit(), ...);
  };
  const auto attempt = [&](void* stub) {
    attemptWith(*static_cast<Stub*>(stub), OBCallParameter<P>(arguments)...);
  };
  RunCallLoop(proxy, Stub::_OB_id, std::cref(attempt));
  return result.Take();
}

}  // namespace Veklibhelper500
