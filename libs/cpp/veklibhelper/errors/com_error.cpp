/*
 * Hands client exceptions and resource texts over to COM callers as an HRESULT with published
 * error information. Both `ReportMorvethError` overloads go through one helper, which takes the
 * description as a callable so that running out of memory while formatting loses the text but not
 * the code. `GetObjectIDThatFailed` finds the failed object in a batch error, and
 * `MorvethErrorParams` wraps a message list with a version and a signature that can be checked.
 */
#include "veklibhelper/com_error.h"

#include <new>

#include "platform/base/resources.h"
#include "platform/base/trace.h"
#include "veklibhelper/errors/message_formatter.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

constexpr char kTraceSource[] = "GenericClientException";

HRESULT PublishErrorInfo(const GUID& clsid, const GUID& iid, HRESULT hr, auto describe) {
  try {
    SetErrorInfo({.guid = iid, .source = ProgIDFromCLSID(clsid), .description = describe()});
  } catch (const std::bad_alloc&) {
    // The caller still gets the code.
  }
  // A code of S_OK would tell the caller that nothing went wrong, so it is replaced by a general
  // failure.
  return hr != S_OK ? hr : DISP_E_EXCEPTION;
}

}  // namespace

HRESULT ReportMorvethError(const GUID& clsid, const GUID& iid, std::uint32_t resId,
                           const GenericClientException::Arguments& args, HRESULT hr) {
  return PublishErrorInfo(clsid, iid, hr, [&] {
    SResString text(resId, GenericClientException::GetExceptionLocale());
    for (const SWCharString& argument : args) text << argument;
    return text.str();
  });
}

HRESULT ReportMorvethError(const GUID& clsid, const GUID& iid,
                           const GenericClientException& exception) {
  const GenericClientException::MessageList& messages = exception.get_messages();
  if (!VEK_ASSERT(!messages.empty())) return E_INVALIDARG;
  // Formatting has to start at an id entry; a list that starts with a text is refused before error
  // information is published.
  if (!VEK_ASSERT(messages.front()._d() == GenericClientException::mt_id)) return E_INVALIDARG;

  return PublishErrorInfo(clsid, iid, exception.get_ErrorCode(), [&] {
    std::size_t position = 0;
    // Formats the message at position 0 and its arguments; later messages do not reach the
    // description.
    return FormatMessageAt(messages, position,
                           {.source = kTraceSource,
                            .locale = GenericClientException::GetExceptionLocale(),
                            .keepBrokenOutermost = true});
  });
}

HRESULT GetObjectIDThatFailed(const GenericClientException& exception, std::int32_t& id) try {
  // Cleared first, so the caller gets 0 when there is no batch error and on the failure returns
  // too.
  id = 0;
  const SupplErrorInfo& info = exception.get_SupplErrInfo();
  if (info.get_Discriminant() != SupplErrorInfo::BatchError) return S_OK;

  const ZQArray<PLong> failed = info.get_BatchError().m_failedItems;
  // One id can be returned, so the batch must have exactly one failed item; none or several give
  // E_FAIL.
  if (!VEK_ASSERT(failed.size() == 1, ReportedAs("gce_BatchError.m_failedItems.GetSize() == 1"))) {
    VEK_ASSERT(false, "An error occurred but no Batch error returned");
    return E_FAIL;
  }
  id = failed.front();
  return S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

const std::int16_t MorvethErrorParams::valid_version = 2;
const std::int32_t MorvethErrorParams::valid_signature = 0x4D455250;

// Keeps a pointer and not a copy, so the message list must outlive this object.
MorvethErrorParams::MorvethErrorParams(const GenericClientException::MessageList& messages)
    : version(valid_version), signature(valid_signature), list(&messages) {}

bool MorvethErrorParams::IsOK() const {
  // Tests the two marker fields and says nothing about the list pointer.
  return version == valid_version && signature == valid_signature;
}

}  // namespace Veklibhelper500
