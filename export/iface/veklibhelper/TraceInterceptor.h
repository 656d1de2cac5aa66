#pragma once

#include "platform/base/export.h"
#include "platform/broker/interceptor.h"

namespace Veklibhelper500 {

// Carries the logging context (see SLogger) to the callee with each request, and back with each
// reply, as UTF-8 with a closing zero byte. It has no state: one serves all threads.
class VEK_API TraceInterceptor : public PortableInterceptor::ClientRequestInterceptor,
                                 public PortableInterceptor::ServerRequestInterceptor {
 public:
  const char* name() const override;

  void send_request(PortableInterceptor::ClientRequestInfo& info) override;
  void receive_reply(PortableInterceptor::ClientRequestInfo& info) override;
  void receive_exception(PortableInterceptor::ClientRequestInfo& info) override;
  void receive_other(PortableInterceptor::ClientRequestInfo& info) override;

  void receive_request(PortableInterceptor::ServerRequestInfo& info) override;
  void send_reply(PortableInterceptor::ServerRequestInfo& info) override;
  void send_exception(PortableInterceptor::ServerRequestInfo& info) override;

 private:
  static void send_helper(PortableInterceptor::ServerRequestInfo& info);
  static void receive_helper(PortableInterceptor::ClientRequestInfo& info, const char* caller);

  // A service context's id is the vendor's number above the number of the context.
  static const CORBA_ULong VSCID;
  static const CORBA_Octet VSCID_SHIFT;
  static const CORBA_ULong TRACE_REQID;
  static const CORBA_ULong TRACE_REPLYID;
  static const CORBA_ULong TraceInterceptor_RequestId;
  static const CORBA_ULong TraceInterceptor_ReplyId;
  static const char* const TraceInterceptor_Name;
};

// Installs a TraceInterceptor for the calls that the process makes.
class VEK_API ClientORBInitializer : public PortableInterceptor::ORBInitializer {
 public:
  void pre_init(PortableInterceptor::ORBInitInfo& info) override;
  void post_init(PortableInterceptor::ORBInitInfo&) override {}
};

// Installs one for the requests that it serves.
class VEK_API ServerORBInitializer : public PortableInterceptor::ORBInitializer {
 public:
  void pre_init(PortableInterceptor::ORBInitInfo& info) override;
  void post_init(PortableInterceptor::ORBInitInfo&) override {}
};

}  // namespace Veklibhelper500
