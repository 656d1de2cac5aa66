#include "platform/broker/internal/interception.h"

#include <functional>

#include "platform/broker/internal/omni.h"

// clang-format off
#include <omniORB4/omniInterceptors.h>
#include <omniORB4/omniTransport.h>
#include <omniORB4/internal/giopStrand.h>
#include <omniORB4/internal/giopStream.h>
#include <omniORB4/internal/GIOP_S.h>
// clang-format on

namespace broker {
namespace {

using Hooks = omni::omniInterceptors;
using PortableInterceptor::ClientRequestInfo;
using PortableInterceptor::ClientRequestInterceptor;
using PortableInterceptor::ServerRequestInfo;
using PortableInterceptor::ServerRequestInterceptor;

// Means nothing to any peer, which therefore ignores it.
constexpr IOP_ServiceId kFillerContextId = 0x56454B00;

// One call's way through the interceptors of one side. While it lives it is its thread's current
// one.
template <class Interceptor, class Info>
class Passage {
 public:
  using Point = void (Interceptor::*)(Info&);

  explicit Passage(const char* operation) : info(operation) {}
  Passage(const Passage&) = delete;
  Passage& operator=(const Passage&) = delete;
  ~Passage() { t_current = m_outer; }

  static Passage* Current() { return t_current; }
  const Passage* Outer() const { return m_outer; }

  bool HasInterceptors() const { return m_interceptors != nullptr; }

  void Enter(Point point) {
    for (; HasInterceptors() && m_entered < m_interceptors->size(); ++m_entered) Visit(point);
  }

  void Leave(Point point) {
    while (m_entered > 0) --m_entered, Visit(point);
  }

  // Reaches every interceptor that is left, even if some throw.
  void LeaveAfterFailure(Point point) {
    try {
      Leave(point);
    } catch (...) {
      LeaveAfterFailure(point);
      throw;
    }
  }

  Info info;

 private:
  void Visit(Point point) { std::invoke(point, (*m_interceptors)[m_entered].in(), info); }

  static constinit inline thread_local Passage* t_current = nullptr;

  const std::shared_ptr<const typename InterceptorRegistry<Interceptor>::List> m_interceptors =
      InterceptorRegistry<Interceptor>::Instance().Snapshot();
  std::size_t m_entered = 0;
  Passage* const m_outer = std::exchange(t_current, this);
};

using ClientPassage = Passage<ClientRequestInterceptor, ClientRequestInfo>;

// While none of a side was ever added, no passage of that side has contexts to carry, and its hooks
// need not look for one.
template <class Interceptor>
bool NoneEverAdded() {
  return !InterceptorRegistry<Interceptor>::IsUsed();
}

using ServerPassageBase = Passage<ServerRequestInterceptor, ServerRequestInfo>;

struct ServerPassage : ServerPassageBase {
  explicit ServerPassage(omniCallHandle& served) : Passage(served.operation_name()), call(served) {}

  static ServerPassage* Current() { return static_cast<ServerPassage*>(Passage::Current()); }

  omniCallHandle& call;
};

// omniORB sends an exception only after the upcall has unwound, so its contexts wait here.
thread_local IOP_ServiceContextList t_exceptionContexts;

IOP_ServiceContextList ToOurs(const IOP::ServiceContextList& theirs) {
  IOP_ServiceContextList ours;
  for (CORBA::ULong i = 0; i < theirs.length(); ++i) {
    const auto& data = theirs[i].context_data;
    ours.append({theirs[i].context_id, OBFixSeq<CORBA_Octet>({data.NP_data(), data.length()})});
  }
  return ours;
}

void AppendTo(IOP::ServiceContextList& theirs, const IOP_ServiceContextList& ours) {
  for (const IOP_ServiceContext& context : ours) {
    theirs.length(theirs.length() + 1);
    IOP::ServiceContext& added = theirs[theirs.length() - 1];
    added.context_id = context.context_id;
    added.context_data.length(context.context_data.length());
    std::ranges::copy(context.context_data, added.context_data.NP_data());
  }
}

// omniORB miscounts the size of an exception reply unless its contexts end on a multiple of 8. They
// begin on one; each has a head of 8 octets, and is aligned to 4.
void PadToEight(IOP_ServiceContextList& contexts) {
  const auto aligned = [](std::size_t offset) { return (offset + 3) / 4 * 4; };
  std::size_t end = 0;
  for (const IOP_ServiceContext& context : contexts) {
    end = aligned(end) + 8 + context.context_data.length();
  }
  if (end % 8 != 0) contexts.append({kFillerContextId, {}}).context_data.length(aligned(end) % 8);
}

// Contexts to send come from interceptors alone.
VEK_HOT CORBA::Boolean OnSendRequest(Hooks::clientSendRequest_T::info_T& message) {
  if (NoneEverAdded<ClientRequestInterceptor>()) return true;
  ClientPassage* const passage = ClientPassage::Current();
  if (passage && passage->HasInterceptors()) {
    AppendTo(message.service_contexts, passage->info._OB_requestContexts());
  }
  return true;
}

VEK_HOT CORBA::Boolean OnReceiveReply(Hooks::clientReceiveReply_T::info_T& message) {
  if (NoneEverAdded<ClientRequestInterceptor>()) return true;
  ClientPassage* const passage = ClientPassage::Current();
  if (passage && passage->HasInterceptors()) {
    passage->info._OB_replyContexts() = ToOurs(message.service_contexts);
  }
  return true;
}

VEK_HOT CORBA::Boolean OnReceiveRequest(Hooks::serverReceiveRequest_T::info_T&) {
  // Those of a oneway, or of a caller that had gone, were never sent. Only a passage with
  // interceptors leaves any.
  if (NoneEverAdded<ServerRequestInterceptor>()) return true;
  t_exceptionContexts.length(0);
  return true;
}

VEK_HOT CORBA::Boolean OnSendReply(Hooks::serverSendReply_T::info_T& message) {
  if (NoneEverAdded<ServerRequestInterceptor>()) return true;
  ServerPassage* const passage = ServerPassage::Current();
  if (passage && passage->HasInterceptors()) {
    AppendTo(message.giop_s.service_contexts(), passage->info._OB_replyContexts());
  }
  return true;
}

CORBA::Boolean OnSendException(Hooks::serverSendException_T::info_T& message) {
  IOP_ServiceContextList contexts = std::exchange(t_exceptionContexts, {});
  PadToEight(contexts);
  AppendTo(message.giop_s.service_contexts(), contexts);
  return true;
}

}  // namespace

void InstallContextHooks() {
  Hooks& hooks = *omniORB::getInterceptors();
  hooks.clientSendRequest.add(OnSendRequest);
  hooks.clientReceiveReply.add(OnReceiveReply);
  hooks.serverReceiveRequest.add(OnReceiveRequest);
  hooks.serverSendReply.add(OnSendReply);
  hooks.serverSendException.add(OnSendException);
}

VEK_HOT void InterceptCall(const OBOperation& operation, Action invoke) {
  // Its hooks then look for no passage, and nothing else does.
  if (NoneEverAdded<ClientRequestInterceptor>()) return invoke();
  ClientPassage passage(operation.name);
  try {
    passage.Enter(&ClientRequestInterceptor::send_request);
    invoke();
    passage.Leave(operation.oneway ? &ClientRequestInterceptor::receive_other
                                   : &ClientRequestInterceptor::receive_reply);
  } catch (...) {
    passage.LeaveAfterFailure(&ClientRequestInterceptor::receive_exception);
    throw;
  }
}

VEK_HOT void InterceptRequest(omniCallHandle& call, Action serve) {
  ServerPassage passage(call);
  if (!passage.HasInterceptors() || !call.iop_s()) return serve();

  omni::GIOP_S* const message = omni::GIOP_S::downcast(&call.iop_s()->getStream());
  passage.info._OB_requestContexts() = ToOurs(message->service_contexts());
  try {
    passage.Enter(&ServerRequestInterceptor::receive_request);
    serve();
  } catch (...) {
    passage.LeaveAfterFailure(&ServerRequestInterceptor::send_exception);
    t_exceptionContexts = std::move(passage.info._OB_replyContexts());
    throw;
  }
}

VEK_HOT void InterceptReply() {
  if (NoneEverAdded<ServerRequestInterceptor>()) return;
  ServerPassage::Current()->Leave(&ServerRequestInterceptor::send_reply);
}

int RequestsServedOnThisThread() {
  int served = 0;
  for (const ServerPassageBase* passage = ServerPassage::Current(); passage;
       passage = passage->Outer()) {
    ++served;
  }
  return served;
}

const char* CurrentPeerAddress() {
  ServerPassage* const passage = ServerPassage::Current();
  return passage && passage->call.iop_s() ? passage->call.peeraddress() : nullptr;
}

}  // namespace broker
