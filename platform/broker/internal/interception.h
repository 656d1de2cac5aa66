#pragma once

// Runs the interceptors around calls, and moves their service contexts to and from the wire.

#include <functional>

#include "platform/broker/call.h"
#include "platform/broker/internal/interceptor_registry.h"

class omniCallHandle;

namespace broker {

// Once, after omniORB has started and before its first call.
void InstallContextHooks();

// Runs `invoke`, which makes the call on this thread, between the client interceptors.
void InterceptCall(const OBOperation& operation, const std::function<void()>& invoke);

// Runs `serve` between the server interceptors. When it has a reply to send, it calls
// `InterceptReply` first.
void InterceptRequest(omniCallHandle& call, const std::function<void()>& serve);
void InterceptReply();

// The far end of the request that this thread is serving, as an omniORB address; else null.
const char* CurrentPeerAddress();

}  // namespace broker
