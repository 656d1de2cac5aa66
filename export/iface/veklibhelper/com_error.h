#pragma once

// For hosts that report errors to COM callers. Nothing here throws.

#include <cstdint>

#include "platform/base/export.h"
#include "platform/windows/error_info.h"
#include "platform/windows/guid.h"
#include "platform/windows/hresult.h"
#include "veklibhelper/GenericClientException.h"

namespace Veklibhelper500 {

// Makes the text of `resId` the calling thread's error information, as raised by the class `clsid`
// in a method of the interface `iid`. Returns what that method should: `hr`, or DISP_E_EXCEPTION
// for 0.
VEK_API HRESULT ReportMorvethError(const GUID& clsid, const GUID& iid, std::uint32_t resId,
                                   const GenericClientException::Arguments& args, HRESULT hr);

// The same with the exception's code and first message. If its list does not start with a message,
// publishes nothing and returns E_INVALIDARG.
VEK_API HRESULT ReportMorvethError(const GUID& clsid, const GUID& iid,
                                   const GenericClientException& exception);

// The one failed object of a batch error. Otherwise `id` is 0: with S_OK when there is no batch
// error, with E_FAIL when it names none or several.
VEK_API HRESULT GetObjectIDThatFailed(const GenericClientException& exception, std::int32_t& id);

// Carries a message list through an opaque pointer. The list must outlive it.
struct VEK_API MorvethErrorParams {
  static const std::int16_t valid_version;
  static const std::int32_t valid_signature;

  explicit MorvethErrorParams(const GenericClientException::MessageList& messages);

  // Whether the pointer that led here really pointed to one of these.
  bool IsOK() const;

  std::int16_t version;
  std::int32_t signature;
  const GenericClientException::MessageList* list;
};

}  // namespace Veklibhelper500
