#include "veklibhelper/TraceInterceptor.h"

#include <algorithm>

#include "platform/base/int_cast.h"
#include "platform/base/logger.h"
#include "platform/base/trace.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;
using namespace PortableInterceptor;

constexpr char kTraceSource[] = "TraceInterceptor";

IOP_ServiceContext Pack(IOP_ServiceId id, const SWCharString& text) {
  const SAnsiString utf8 = SAnsiString() << text;
  const auto withTerminator = int_cast<CORBA_ULong>(utf8.size() + 1);
  return {id, OBFixSeq<CORBA_Octet>(
                  {reinterpret_cast<const CORBA_Octet*>(utf8.c_str()), withTerminator})};
}

bool HasData(const IOP_ServiceContext* context) {
  return context && context->context_data.length() != 0;
}

// A peer may leave the terminator out.
SWCharString Unpack(const IOP_ServiceContext& context) {
  const auto* const first = reinterpret_cast<const char*>(context.context_data.data());
  const char* const last = std::find(first, first + context.context_data.length(), '\0');
  return SWCharString() << NarrowText(first, last);
}

}  // namespace

const CORBA_ULong TraceInterceptor::VSCID = 1;
const CORBA_Octet TraceInterceptor::VSCID_SHIFT = 12;
const CORBA_ULong TraceInterceptor::TRACE_REQID = 0;
const CORBA_ULong TraceInterceptor::TRACE_REPLYID = 1;
const CORBA_ULong TraceInterceptor::TraceInterceptor_RequestId = VSCID << VSCID_SHIFT | TRACE_REQID;
const CORBA_ULong TraceInterceptor::TraceInterceptor_ReplyId = VSCID << VSCID_SHIFT | TRACE_REPLYID;
const char* const TraceInterceptor::TraceInterceptor_Name = "TraceInterceptor";

const char* TraceInterceptor::name() const { return TraceInterceptor_Name; }

void TraceInterceptor::send_request(ClientRequestInfo& info) {
  SWCharString text;
  if (SLogger::BeforeOutgoingCall(info.operation(), text)) {
    info.add_request_service_context(Pack(TraceInterceptor_RequestId, text), /*replace=*/true);
  }
}

void TraceInterceptor::receive_reply(ClientRequestInfo& info) {
  receive_helper(info, "receive_reply");
}

void TraceInterceptor::receive_exception(ClientRequestInfo& info) {
  receive_helper(info, "receive_exception");
}

void TraceInterceptor::receive_other(ClientRequestInfo& info) {
  receive_helper(info, "receive_other");
}

void TraceInterceptor::receive_helper(ClientRequestInfo& info, const char* caller) {
  const IOP_ServiceContext* const context =
      info.get_reply_service_context(TraceInterceptor_ReplyId);
  if (HasData(context)) {
    SLogger::AfterOutgoingCall(Unpack(*context));
    return;
  }
  VEK_ASSERT(!context, ReportedAs("FALSE"),
             "Calling from %1,  service context id exists, but actual data is NULL!", caller);
  SLogger::AfterOutgoingCallNoResponse();
}

void TraceInterceptor::receive_request(ServerRequestInfo& info) {
  const auto* const context = info.get_request_service_context(TraceInterceptor_RequestId);
  if (HasData(context)) SLogger::BeforeIncomingCall(info.operation(), Unpack(*context));
}

void TraceInterceptor::send_reply(ServerRequestInfo& info) { send_helper(info); }

void TraceInterceptor::send_exception(ServerRequestInfo& info) { send_helper(info); }

void TraceInterceptor::send_helper(ServerRequestInfo& info) {
  SWCharString text;
  if (SLogger::AfterIncomingCall(text)) {
    info.add_reply_service_context(Pack(TraceInterceptor_ReplyId, text), /*replace=*/true);
  }
}

void ClientORBInitializer::pre_init(ORBInitInfo& info) {
  info.add_client_request_interceptor(OBObjVar<TraceInterceptor>(new TraceInterceptor));
}

void ServerORBInitializer::pre_init(ORBInitInfo& info) {
  info.add_server_request_interceptor(OBObjVar<TraceInterceptor>(new TraceInterceptor));
}

}  // namespace Veklibhelper500
