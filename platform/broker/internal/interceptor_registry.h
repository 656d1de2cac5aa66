#pragma once

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/mutex.h"
#include "platform/broker/interceptor.h"

namespace broker {

// The process's interceptors of one side. Any thread may use it.
template <class Interceptor>
class InterceptorRegistry {
 public:
  using List = std::vector<OBObjVar<Interceptor>>;

  // Never destroyed.
  static InterceptorRegistry& Instance() {
    static auto* const registry = new InterceptorRegistry;
    return *registry;
  }

  void Add(Interceptor* added) {
    if (!added) OBRaiseBadParam("a nil interceptor");
    const std::lock_guard lock(m_mutex);
    List list = m_list ? *m_list : List();
    std::erase_if(list, [&](auto& held) { return std::strcmp(held->name(), added->name()) == 0; });
    list.emplace_back(OBShare(added));
    m_list = std::make_shared<const List>(std::move(list));
    s_isUsed = true;
  }

  // Drops them all; calls that have begun keep those that they started with.
  void Clear() {
    const std::lock_guard lock(m_mutex);
    m_list = nullptr;
  }

  // Whether one was ever added. Once true it stays so. The hooks ask on every message, so this is a
  // flag of its own that needs no instance.
  static bool IsUsed() { return s_isUsed; }

  // The interceptors as they are now; null if there are none.
  std::shared_ptr<const List> Snapshot() {
    if (!s_isUsed) return nullptr;
    const std::lock_guard lock(m_mutex);
    return m_list;
  }

 private:
  static constinit inline std::atomic<bool> s_isUsed{false};
  Nimbra500::Mutex m_mutex;
  std::shared_ptr<const List> m_list VEK_GUARDED_BY(m_mutex);
};

void QueueInitializer(PortableInterceptor::ORBInitializer* initializer);

// Runs the queued initializers and drops them.
void RunInitializers();

// Drops the interceptors of both sides, for an ORB that starts afresh.
void DropInterceptors();

}  // namespace broker
