#pragma once

// Runs the interceptors around calls, and moves their service contexts to and from the wire.

#include <type_traits>

#include "platform/broker/call.h"
#include "platform/broker/internal/interceptor_registry.h"

class omniCallHandle;

namespace broker {

// Borrows something to call with no arguments, for as long as the function that it is passed to
// runs. Unlike a std::function it never copies what it calls.
class Action {
 public:
  template <class Callable>
  requires(!std::is_same_v<std::remove_cvref_t<Callable>, Action>)
      // NOLINTNEXTLINE(bugprone-forwarding-reference-overload)
      Action(Callable&& callable)
      : m_callable(&callable), m_run([](const void* borrowed) {
          (*static_cast<const std::remove_reference_t<Callable>*>(borrowed))();
        }) {}

  void operator()() const { m_run(m_callable); }

 private:
  const void* m_callable;
  void (*m_run)(const void*);
};

// Once, after omniORB has started and before its first call.
void InstallContextHooks();

// Runs `invoke`, which makes the call on this thread, between the client interceptors.
void InterceptCall(const OBOperation& operation, Action invoke);

// Runs `serve` between the server interceptors. When it has a reply to send, it calls
// `InterceptReply` first.
void InterceptRequest(omniCallHandle& call, Action serve);
void InterceptReply();

// How many requests this thread is serving, one within another, as InterceptRequest counts them.
int RequestsServedOnThisThread();

// The far end of the request that this thread is serving, as an omniORB address; else null.
const char* CurrentPeerAddress();

}  // namespace broker
