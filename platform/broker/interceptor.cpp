#include "platform/broker/interceptor.h"

#include <algorithm>

#include "platform/broker/internal/interceptor_registry.h"

namespace PortableInterceptor {
namespace {

template <class List>
auto* Find(List& contexts, IOP_ServiceId id) {
  auto* const found = std::ranges::find(contexts, id, &IOP_ServiceContext::context_id);
  return found != contexts.end() ? found : nullptr;
}

void Add(IOP_ServiceContextList& contexts, IOP_ServiceContext context, bool replace) {
  IOP_ServiceContext* const earlier = Find(contexts, context.context_id);
  if (earlier && !replace) throw CORBA_BAD_INV_ORDER("the message has such a context already");
  (earlier ? *earlier : contexts.append()) = std::move(context);
}

}  // namespace

const IOP_ServiceContext* RequestInfo::get_request_service_context(IOP_ServiceId id) const {
  return Find(m_requestContexts, id);
}

const IOP_ServiceContext* RequestInfo::get_reply_service_context(IOP_ServiceId id) const {
  return Find(m_replyContexts, id);
}

void ClientRequestInfo::add_request_service_context(IOP_ServiceContext context, bool replace) {
  Add(_OB_requestContexts(), std::move(context), replace);
}

void ServerRequestInfo::add_reply_service_context(IOP_ServiceContext context, bool replace) {
  Add(_OB_replyContexts(), std::move(context), replace);
}

Interceptor::~Interceptor() = default;

void ORBInitInfo::add_client_request_interceptor(ClientRequestInterceptor* interceptor) {
  broker::InterceptorRegistry<ClientRequestInterceptor>::Instance().Add(interceptor);
}

void ORBInitInfo::add_server_request_interceptor(ServerRequestInterceptor* interceptor) {
  broker::InterceptorRegistry<ServerRequestInterceptor>::Instance().Add(interceptor);
}

ORBInitializer::~ORBInitializer() = default;

void register_orb_initializer(ORBInitializer* initializer) {
  broker::QueueInitializer(initializer);
}

}  // namespace PortableInterceptor
