#include "platform/base/logger.h"

#include <optional>

#include "platform/base/command_line.h"
#include "platform/base/log_sink.h"
#include "platform/base/trace.h"

namespace Nimbra500 {
namespace {

constexpr char kTraceSource[] = "SLogger";

thread_local bool t_contextsEnded = false;

struct Contexts {
  ~Contexts() { t_contextsEnded = true; }

  SWCharString& Current() { return callers ? *callers : own; }

  SWCharString own;
  std::optional<SWCharString> callers;
};

// Null once the thread's objects are being destroyed; destructors that run later still report.
Contexts* ThreadContexts() {
  if (t_contextsEnded) return nullptr;
  thread_local Contexts contexts;
  return &contexts;
}

}  // namespace

void SLogger::Initialize(const CParamLineArgs& args) {
  SWCharString file;
  if (!args.Lookup(u"trace", file)) return;
  SetTraceFile(ToSAnsiString(file));
  SetTraceThreshold(kTraceEverything);
}

void SLogger::Terminate() { SetTraceThreshold(kTraceNothing); }

void SLogger::SetLogContext(const SWCharString& context) {
  if (Contexts* contexts = ThreadContexts()) contexts->Current() = context;
}

SWCharString SLogger::GetLogContext() {
  Contexts* const contexts = ThreadContexts();
  return contexts ? contexts->Current() : SWCharString();
}

bool SLogger::HasLogContext() { return !GetLogContext().empty(); }

bool SLogger::BeforeOutgoingCall(NarrowText operation, SWCharString& toSend) {
  if (!HasLogContext()) return false;
  VEK_TRACE("Outgoing call: %1", operation);
  toSend = GetLogContext();
  return true;
}

bool SLogger::AfterOutgoingCall(const SWCharString& received) {
  if (!HasLogContext()) return false;
  if (!received.empty()) SetLogContext(received);
  return true;
}

bool SLogger::AfterOutgoingCallNoResponse() {
  if (!HasLogContext()) return false;
  VEK_TRACE("The outgoing call brought no context back");
  return true;
}

bool SLogger::BeforeIncomingCall(NarrowText operation, const SWCharString& received) {
  Contexts* const contexts = ThreadContexts();
  if (!contexts || received.empty()) return false;
  contexts->callers = received;
  VEK_TRACE("Incoming call: %1", operation);
  return true;
}

bool SLogger::AfterIncomingCall(SWCharString& toSend) {
  const SWCharString context = GetLogContext();
  if (Contexts* contexts = ThreadContexts()) contexts->callers.reset();
  if (context.empty()) return false;
  toSend = context;
  return true;
}

}  // namespace Nimbra500
