/*
 * Queues ORB initializers for the whole process until RunInitializers calls them, and empties the
 * interceptor registries of both sides. The queue's mutex is held only to add or take
 * initializers, never while one runs.
 */
#include "platform/broker/internal/interceptor_registry.h"

namespace broker {
namespace {

using Initializers = std::vector<OBObjVar<PortableInterceptor::ORBInitializer>>;

constinit Nimbra500::Mutex g_mutex;
constinit Initializers g_queued VEK_GUARDED_BY(g_mutex);

Initializers TakeQueued() {
  const std::lock_guard lock(g_mutex);
  return std::exchange(g_queued, {});
}

}  // namespace

void QueueInitializer(PortableInterceptor::ORBInitializer* initializer) {
  if (!initializer) OBRaiseBadParam("a nil initializer");
  const std::lock_guard lock(g_mutex);
  g_queued.emplace_back(OBShare(initializer));
}

void RunInitializers() {
  // Taking the queue first lets an initializer queue another without a deadlock; that one waits
  // for the next run.
  const Initializers initializers = TakeQueued();
  PortableInterceptor::ORBInitInfo info;
  for (const auto& initializer : initializers) initializer->pre_init(info);
  for (const auto& initializer : initializers) initializer->post_init(info);
}

void DropInterceptors() {
  InterceptorRegistry<PortableInterceptor::ClientRequestInterceptor>::Instance().Clear();
  InterceptorRegistry<PortableInterceptor::ServerRequestInterceptor>::Instance().Clear();
}

}  // namespace broker
