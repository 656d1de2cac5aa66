/*
 * Turns exceptions from the broker and from the server into `GenericClientException`, either
 * filling one for the caller or throwing it. Broker exceptions share one path that adds the place
 * of the catch, logs the reason and traces the detail. Server exceptions take a path of their own,
 * because they bring a code, messages and supplementary data that must be converted entry by
 * entry. `MapCaughtException` picks the path by the exception's dynamic type, and the `MapThrow`
 * functions run the same mappings and then throw.
 */
#include "veklibhelper/client_exception_mapper.h"

#include "idl/VEKi.h"
#include "platform/base/trace.h"
#include "platform/windows/hresult.h"
#include "veklibhelper/errors/message_formatter.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

using MessageList = GenericClientException::MessageList;
using ErrInfoBatch = SupplErrorInfo::ErrInfoBatch;

constexpr char kTraceSource[] = "client_exception_mapper";

constexpr std::int32_t kLogCategory = 21;
constexpr std::uint32_t kCallFailedEvent = 34700;
constexpr std::uint32_t kBatchFailedText = 48162;

SWCharString Location(const SWCharString& file, int line) {
  return SWCharString(file) << u'(' << line << u") ";
}

void MapAndLog(const GenericClientException& mapped, const char* file, int line,
               std::int32_t logLevel, const char* traceFormat, GenericClientException& out) {
  // Replaces whatever `out` held, so the location has to be added afterwards.
  out = mapped;
  out.add_Detail(Location(SWCharString() << file, line).c_str());
  // The log gets the reason, while the trace gets the detail with the location in it.
  SLog(logLevel, kLogCategory, kCallFailedEvent, out.get_Reason());
  VEK_TRACE(traceFormat, out.get_Detail());
}

MessageList ToClientMessages(const OBVarSeq<VEK_message_union>& messages) {
  MessageList list;
  list.reserve(messages.length());
  for (const VEK_message_union& message : messages) {
    // Entries keep their order, because the argument count in an id entry refers to the texts
    // right after it. An entry that is neither an id nor a text is asserted and left out.
    const MessageEntry entry = ReadEntry(message);
    if (entry.kind == MessageEntry::Kind::kId) {
      list.emplace_back().msgId({entry.id, static_cast<std::uint32_t>(entry.argumentCount)});
    } else if (VEK_ASSERT(entry.kind == MessageEntry::Kind::kText)) {
      list.emplace_back().msgString(SWCharString(entry.text));
    }
  }
  return list;
}

ErrInfoBatch ToClientBatch(const VEK_VEKi_InfoStore::BatchError& error) {
  ErrInfoBatch batch;
  batch.m_failedItems.assign(error.failedItems.begin(), error.failedItems.end());
  batch.m_untriedItems.assign(error.untriedItems.begin(), error.untriedItems.end());
  for (const std::int32_t code : error.failureCodes) {
    // The server's codes get the same mapping as the main error code, so that
    // `ExplainBatchFailure` can use one of them in its place.
    batch.m_failureCodes.push_back(
        MakeHResult(Map_Server_ErrorCode(static_cast<std::int16_t>(code))));
  }
  return batch;
}

// Null when the bytes that the peer sent do not make one.
const VEK_VEKi_InfoStore::BatchError* ExtractBatchError(const CORBA_Any& any) {
  const VEK_VEKi_InfoStore::BatchError* error = nullptr;
  try {
    // The extracted structure still belongs to `any`, so the pointer is good only as long as `any`
    // lives and must not be deleted.
    return (any >>= error) ? error : nullptr;
  } catch (const CORBA_SystemException&) {
    return nullptr;
  }
}

SupplErrorInfo ToSupplement(const CORBA_Any& any) {
  SupplErrorInfo info;
  const CORBA_TypeCode_var type = any.type();
  // A null type means that the server sent no supplement, which is kept apart from one that cannot
  // be interpreted.
  if (type->kind() == CORBA_tk_null) return info;

  // Set first as the fallback: it stays in force for an unfamiliar type and for a batch error that
  // cannot be read.
  info.set_Undefined();
  if (type->kind() == CORBA_tk_struct && type->equal(_tc_VEK_VEKi_InfoStore_BatchError)) {
    const auto* error = ExtractBatchError(any);
    if (VEK_ASSERT(error, "The batch error cannot be read")) {
      info.set_BatchError(ToClientBatch(*error));
    }
  }
  return info;
}

// A server that says no more than "the batch failed" leaves the code and the text to its items.
void ExplainBatchFailure(GenericClientException& exception) {
  const MessageList& messages = exception.get_messages();
  const SupplErrorInfo& info = exception.get_SupplErrInfo();
  // The size test also protects the `front()` call below from an empty list.
  if (info.get_Discriminant() != SupplErrorInfo::BatchError || messages.size() != 1) return;
  const MessageEntry only = ReadEntry(messages.front());
  if (only.id != kBatchFailedText || only.argumentCount != 0) return;
  // A local batch, since the exception is changed below while its failure codes and message are
  // still needed.
  const ErrInfoBatch batch = info.get_BatchError();
  if (batch.m_failureCodes.empty()) return;

  // The first failed item's code stands for the whole batch.
  exception.set_ErrorCode(batch.m_failureCodes.front());
  exception.clear_Message();
  // The same text id comes back, now with one argument that holds the items' messages. The list
  // then has two entries, so a second call would leave the exception as it is.
  exception.add_Message(kBatchFailedText, {batch.FullErrorMessage()});
}

// The exception type is deduced from both the mapping function and the exception, so the two must
// agree. What is thrown is a copy of the local object.
template <class Exception>
[[noreturn]] void MapAndThrow(void (&map)(const Exception&, const char*, int,
                                          GenericClientException&),
                              const Exception& exception, const char* file, int line) {
  GenericClientException mapped;
  map(exception, file, line, mapped);
  throw mapped;
}

}  // namespace

std::uint32_t Map_Server_ErrorCode(std::int16_t code) {
  // Puts a non-negative server code in the low half of a failure HRESULT: 17 becomes 0x80040011.
  return static_cast<std::uint32_t>(code) | 0x80040000;
}

void MapCORBASystemException(const CORBA_SystemException& exception, const char* file, int line,
                             GenericClientException& out) {
  // System exceptions are logged as warnings; the user and general mappings below log errors.
  MapAndLog(GenericClientException(exception), file, line, kLogWarning,
            "CORBA System exception: %1", out);
}

void MapCORBAUserException(const CORBA_UserException& exception, const char* file, int line,
                           GenericClientException& out) {
  MapAndLog(GenericClientException(exception), file, line, kLogError, "CORBA User exception: %1",
            out);
}

void MapCORBAException(const CORBA_Exception& exception, const char* file, int line,
                       GenericClientException& out) {
  MapAndLog(GenericClientException(exception), file, line, kLogError, "CORBA exception: %1", out);
}

// Does not go through `MapAndLog`, so a server exception is traced but not written to the log
// here.
void MapServerException(const VEK_vek_abuse& exception, const char* file, int line,
                        GenericClientException& out) {
  const SWCharString location = SWCharString(u"Server exception caught at ")
                                << Location(ToSWCharString(file), line);
  // The catch location becomes the first detail; the server's own details are put in front of it
  // further down.
  out = GenericClientException(MakeHResult(Map_Server_ErrorCode(exception.errCode)),
                               ToClientMessages(exception.messages), location.c_str(),
                               ToSupplement(exception.supplErrInfo));
  // Runs before the trace, so the traced reason already has the items' messages.
  ExplainBatchFailure(out);
  out.add_Detail(exception.details);
  VEK_TRACE("Server exception: %1 %2", out.get_Reason(), out.get_Detail());
}

void MapCaughtException(const CORBA_Exception& exception, const char* file, int line,
                        GenericClientException& out) {
  // The server's exception is itself a user exception, so it must be tested before the general
  // user case, or its code and messages would be lost.
  if (const auto* refusal = dynamic_cast<const VEK_vek_abuse*>(&exception)) {
    MapServerException(*refusal, file, line, out);
  } else if (const auto* system = dynamic_cast<const CORBA_SystemException*>(&exception)) {
    MapCORBASystemException(*system, file, line, out);
  } else if (const auto* user = dynamic_cast<const CORBA_UserException*>(&exception)) {
    MapCORBAUserException(*user, file, line, out);
  } else {
    MapCORBAException(exception, file, line, out);
  }
}

void MapThrowCORBASystem(const CORBA_SystemException& exception, const char* file, int line) {
  MapAndThrow(MapCORBASystemException, exception, file, line);
}

void MapThrowCORBAUser(const CORBA_UserException& exception, const char* file, int line) {
  MapAndThrow(MapCORBAUserException, exception, file, line);
}

void MapThrowCORBAException(const CORBA_Exception& exception, const char* file, int line) {
  MapAndThrow(MapCORBAException, exception, file, line);
}

void MapThrowServer(const VEK_vek_abuse& exception, const char* file, int line) {
  MapAndThrow(MapServerException, exception, file, line);
}

}  // namespace Veklibhelper500
