#include "vekframework/location/manager_link.h"

#include <mutex>
#include <utility>

#include "platform/base/mutex.h"

namespace Veklibhelper500 {
namespace {

// A plain pointer: a manager that its host never released must not be destroyed during exit.
Nimbra500::Mutex g_managerMutex;
IManagerLink* g_manager VEK_GUARDED_BY(g_managerMutex) = nullptr;

}  // namespace

ManagerLinkPtr CurrentManager() {
  const std::lock_guard guard(g_managerMutex);
  return Nimbra500::Retain(g_manager);
}

void PublishManager(ManagerLinkPtr manager) {
  // Outlives the guard, as a manager that ends waits for threads that may be asking for it.
  ManagerLinkPtr former;
  const std::lock_guard guard(g_managerMutex);
  former = ManagerLinkPtr(std::exchange(g_manager, manager.Detach()));
}

}  // namespace Veklibhelper500
