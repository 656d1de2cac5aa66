/*
 * Builds the framework's exception from a code, a message and a resource text with its parameters,
 * and renders it as text. The constructors that take single parameters delegate to the one that
 * takes a list, then append to that list. The one for a caught CORBA exception also maps it to a
 * reason and a detail text.
 */
#include "vekframework/VEKFrameworkException.h"

#include <initializer_list>

#include "platform/base/resources.h"
#include "veklibhelper/client_exception_mapper.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

constexpr std::uint32_t kCaughtExceptionDetails = 61313;

void AppendUntilNull(ZQArray<SWCharString>& params, std::initializer_list<const char16_t*> texts) {
  for (const char16_t* text : texts) {
    // The first null ends the list: "a", null, "c" adds only "a".
    if (!text) return;
    params.emplace_back(text);
  }
}

}  // namespace

VEKFrameworkException::VEKFrameworkException(ErrorCodes code, const char16_t* text,
                                             std::uint32_t resId, const Parameters& params)
    : m_resId(resId), m_errCode(code), m_message(text), m_substParams(params) {}

VEKFrameworkException::VEKFrameworkException(ErrorCodes code, const char16_t* text,
                                             std::uint32_t resId, const char16_t* p1,
                                             const char16_t* p2, const char16_t* p3,
                                             const char16_t* p4, const char16_t* p5,
                                             const char16_t* p6, const char16_t* p7,
                                             const char16_t* p8)
    : VEKFrameworkException(code, text, resId, Parameters()) {
  AppendUntilNull(m_substParams, {p1, p2, p3, p4, p5, p6, p7, p8});
}

VEKFrameworkException::VEKFrameworkException(ErrorCodes code, const char16_t* text,
                                             std::uint32_t resId, const CORBA_Exception& caught,
                                             const char16_t* p1, const char16_t* p2,
                                             const char16_t* p3, const char* file, int line)
    : VEKFrameworkException(code, text, resId, Parameters()) {
  GenericClientException mapped;
  MapCaughtException(caught, file, line, mapped);
  const SWCharString reason = mapped.get_Reason();

  m_details = ResourceText(kCaughtExceptionDetails, reason, mapped.get_Detail());
  // The narrowing gives null for an exception of another class, and m_vekErrCode is then left
  // alone.
  if (const auto* refusal = VEK_vek_abuse::_narrow(&caught)) m_vekErrCode = refusal->errCode;
  // The reason goes in first, so p1 to p3 become the second to fourth parameters of the resource
  // text.
  m_substParams.push_back(reason);
  AppendUntilNull(m_substParams, {p1, p2, p3});
}

VEKFrameworkException* VEKFrameworkException::_clone() const {
  return new VEKFrameworkException(*this);
}

SWCharString VEKFrameworkException::toString() const {
  SResString text(m_resId);
  // The parameters fill the text in the order in which they were added, and the details follow
  // last.
  for (const SWCharString& param : m_substParams) text << param;
  return (text << m_details).str();
}

SWCharString VEKFrameworkException::details() const { return m_message + m_details; }

}  // namespace Veklibhelper500
