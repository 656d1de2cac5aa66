#pragma once

#include "platform/base/export.h"
#include "platform/base/string.h"

namespace Nimbra500 {

class CParamLineArgs;

// The logging context: a text that names the operation which a thread is working on. It is part of
// each of the thread's log records and travels with its remote calls. A callee works under the
// caller's context and may add to it; the caller carries on with what comes back.
//
// The context operations concern the calling thread alone. Those that return a bool give false, and
// do nothing, when there is no context to work on.
class VEK_API SLogger {
 public:
  // Turns tracing on for the option "-trace": to the file that it names, or else to standard error.
  static void Initialize(const CParamLineArgs& args);

  // Turns tracing off. Assertions and events are still reported.
  static void Terminate();

  // The empty text is no context.
  static void SetLogContext(const SWCharString& context);
  static SWCharString GetLogContext();
  static bool HasLogContext();

  static bool BeforeOutgoingCall(NarrowText operation, SWCharString& toSend);
  static bool AfterOutgoingCall(const SWCharString& received);
  static bool AfterOutgoingCallNoResponse();

  // The caller's context hides the thread's own until `AfterIncomingCall`, which must follow even
  // when no reply is sent.
  static bool BeforeIncomingCall(NarrowText operation, const SWCharString& received);
  static bool AfterIncomingCall(SWCharString& toSend);
};

}  // namespace Nimbra500
