#pragma once

// Request interceptors: code that sees every remote call begin and end, and may add service
// contexts to its messages. They run on the thread that makes or serves the call, many at once.
// A call to a servant of the same process is a plain virtual call, and passes none.

#include "platform/broker/marshal.h"

using IOP_ServiceId = CORBA_ULong;

struct IOP_ServiceContext {
  IOP_ServiceId context_id = 0;
  OBFixSeq<CORBA_Octet> context_data;
};

using IOP_ServiceContextList = OBVarSeq<IOP_ServiceContext>;

namespace PortableInterceptor {

// One call, valid while an interceptor runs. What the getters give stays this object's.
class VEK_API RequestInfo {
 public:
  explicit RequestInfo(const char* operation) : m_operation(operation) {}

  const char* operation() const { return m_operation; }

  // Null if the message has no such context. That is the usual case, so it raises nothing.
  const IOP_ServiceContext* get_request_service_context(IOP_ServiceId id) const;
  const IOP_ServiceContext* get_reply_service_context(IOP_ServiceId id) const;

  // For the broker, which fills in the contexts that arrive and sends the others.
  IOP_ServiceContextList& _OB_requestContexts() { return m_requestContexts; }
  IOP_ServiceContextList& _OB_replyContexts() { return m_replyContexts; }

 private:
  const char* m_operation;
  IOP_ServiceContextList m_requestContexts;
  IOP_ServiceContextList m_replyContexts;
};

// Adding a second context of one id raises CORBA_BAD_INV_ORDER, unless it is to replace the first.
class VEK_API ClientRequestInfo : public RequestInfo {
 public:
  using RequestInfo::RequestInfo;
  void add_request_service_context(IOP_ServiceContext context, bool replace);
};

class VEK_API ServerRequestInfo : public RequestInfo {
 public:
  using RequestInfo::RequestInfo;
  void add_reply_service_context(IOP_ServiceContext context, bool replace);
};

// What an interceptor throws fails the call. Each one whose first operation returned gets exactly
// one of the closing ones, in reverse order of registration.
class VEK_API Interceptor : public OBRefCount {
 public:
  ~Interceptor() override;
  virtual const char* name() const = 0;
};

class VEK_API ClientRequestInterceptor : public virtual Interceptor {
 public:
  // Once per call, however often it is forwarded.
  virtual void send_request(ClientRequestInfo& info) = 0;

  virtual void receive_reply(ClientRequestInfo& info) = 0;

  // Also for a call that failed without a reply.
  virtual void receive_exception(ClientRequestInfo& info) = 0;

  // A oneway has been sent.
  virtual void receive_other(ClientRequestInfo& info) = 0;
};

class VEK_API ServerRequestInterceptor : public virtual Interceptor {
 public:
  virtual void receive_request(ServerRequestInfo& info) = 0;

  // One of these runs after a oneway too, though nothing is sent.
  virtual void send_reply(ServerRequestInfo& info) = 0;
  virtual void send_exception(ServerRequestInfo& info) = 0;
};

// Takes a reference of its own to each interceptor, and keeps it until a new ORB is made after the
// last has gone: references and servants outlive the ORB, and pass its interceptors until then. A
// new ORB has only those that its initializers add. One replaces an earlier one of its name and
// side.
class VEK_API ORBInitInfo {
 public:
  void add_client_request_interceptor(ClientRequestInterceptor* interceptor);
  void add_server_request_interceptor(ServerRequestInterceptor* interceptor);
};

class VEK_API ORBInitializer : public OBRefCount {
 public:
  ~ORBInitializer() override;
  virtual void pre_init(ORBInitInfo& info) = 0;
  virtual void post_init(ORBInitInfo& info) = 0;
};

// Holds a reference to `initializer` until the next CORBA_ORB_init, which runs it.
VEK_API void register_orb_initializer(ORBInitializer* initializer);

}  // namespace PortableInterceptor
