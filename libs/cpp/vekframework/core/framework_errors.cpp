/*
 * Turns failures into VEKFrameworkExceptions, each with a code, a plain message and a resource
 * text for the user. Most functions throw at once, while ThrowIfNoDescriptor first asks the
 * process for a cause and IsTimeOut only classifies a failure.
 */
#include "vekframework/core/framework_errors.h"

#include <string_view>

#include "platform/base/process.h"
#include "vekframework/VEKFrameworkException.h"

namespace Veklibhelper500 {

void ThrowIfNoDescriptor(const char16_t* server) {
  const char* const why = Nimbra500::CZQProcess::WhyNoDescriptor();
  // Null means that descriptors are not the cause, so the caller goes on to report its own
  // failure.
  if (!why) return;
  const Nimbra500::SWCharString reason = Nimbra500::ToSWCharString(why);
  throw VEKFrameworkException(VEKFrameworkException::OUT_OF_MEMORY, reason.c_str(),
                              FrameworkText::kNoDescriptor, server, reason.c_str());
}

// CORBA_NO_RESPONSE counts whatever its reason says, CORBA_TRANSIENT only with the marker in its
// reason. A TRANSIENT for some other cause gives false.
bool IsTimeOut(const CORBA_SystemException& failure) {
  // The broker reports a connection that timed out as TRANSIENT, with this in its reason.
  return dynamic_cast<const CORBA_NO_RESPONSE*>(&failure) ||
         (dynamic_cast<const CORBA_TRANSIENT*>(&failure) &&
          std::string_view(failure.reason()).find("CallTimedout") != std::string_view::npos);
}

void ThrowReadSideHeld(const char16_t* holder, const char16_t* subject) {
  // Kept in a named local, since the throw below uses its c_str() twice, as the message and as the
  // first parameter.
  const Nimbra500::SWCharString reason =
      Nimbra500::SWCharString(u"the caller holds the read side of the ") << holder << u"'s lock";
  throw VEKFrameworkException(VEKFrameworkException::RECONNECT_FAILED, reason.c_str(),
                              FrameworkText::kReconnectFailed, reason.c_str(), subject);
}

void ThrowOutOfMemory() {
  throw VEKFrameworkException(VEKFrameworkException::OUT_OF_MEMORY, u"Out of memory",
                              FrameworkText::kOutOfMemory);
}

void ThrowInvalidPort(const char16_t* dxn) {
  throw VEKFrameworkException(VEKFrameworkException::INVALID_PORT, u"Invalid dxn port number",
                              FrameworkText::kInvalidPort, dxn);
}

void ThrowNoIOR(const char16_t* dxn) {
  throw VEKFrameworkException(VEKFrameworkException::IOR_FAILURE, u"Failed to get IOR",
                              FrameworkText::kServerNotFound, dxn);
}

void ThrowNullService(const char16_t* svc, const char16_t* server) {
  throw VEKFrameworkException(VEKFrameworkException::NULL_SERVICE,
                              u"The returned service object is null", FrameworkText::kNullService,
                              svc, server);
}

// Shares its code and resource text with ThrowNullService, so only the message tells the two cases
// apart.
void ThrowNotNarrowed(const char16_t* svc, const char16_t* server) {
  throw VEKFrameworkException(
      VEKFrameworkException::NULL_SERVICE,
      u"Failed to narrow down the service, make sure the stubhelper is the right one",
      FrameworkText::kNullService, svc, server);
}

}  // namespace Veklibhelper500
