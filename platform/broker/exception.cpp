/*
 * Supplies the texts by which exceptions are logged, and the out-of-line throws that inline checks
 * call.
 */
#include "platform/broker/exception.h"

#include <cstdio>

CORBA_Exception::~CORBA_Exception() = default;

const char* CORBA_Exception::what() const noexcept { return _type_id(); }

CORBA_UserException::~CORBA_UserException() = default;

// The reason's text lives inside the exception, so the returned pointer must not be kept after the
// exception is gone.
const char* CORBA_SystemException::what() const noexcept {
  return m_reason.empty() ? _type_id() : reason();
}

void CORBA_COMM_FAILURE::_OB_setEndpoint(std::string host, CORBA_UShort port, CORBA_UShort family) {
  m_host = std::move(host);
  m_port = port;
  m_family = family;
}

void OBPrintException(const CORBA_SystemException& exception) {
  const char* completed = exception.completed() == CORBA_COMPLETED_YES  ? "yes"
                          : exception.completed() == CORBA_COMPLETED_NO ? "no"
                                                                        : "maybe";
  std::fprintf(stderr, "System exception %s: %s (minor code %u, completed: %s)\n",
               exception._type_id(), exception.reason(), exception.minor(), completed);
}

// Only a reason is passed, so the exception carries minor code 0 and CORBA_COMPLETED_NO.
void OBRaiseBadParam(const char* reason) { throw CORBA_BAD_PARAM(reason); }

void OBRaiseMarshal(const char* reason) { throw CORBA_MARSHAL(reason); }
