#include "vekframework/ServiceMgrFactory.h"

#include <mutex>

#include "platform/base/critical_section.h"
#include "platform/base/trace.h"
#include "vekframework/RawDXNDirectory.h"
#include "vekframework/RawSocketDirectory.h"
#include "vekframework/VEKFrameworkException.h"
#include "vekframework/services/ServiceMgr.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

constexpr char kTraceSource[] = "ServiceMgrFactory";

// Held while a manager is made or ended, and for every change of the count.
constinit CS_Wrapper g_factoryLock;

// Guards the pointer alone. The scanner asks for it while `release` waits for the scanner.
constinit Mutex g_pointerMutex;

CSmartRefCountPtr<ServiceMgr> MakeManager(const CParamLineArgs& args) {
  try {
    auto manager = MakeRef<ServiceMgr>(args);
    if (!manager->init()) return nullptr;
    manager->setBootstrapDirectory(MakeRef<RawSocketDirectory>());
    manager->setDirectory(MakeRef<RawDXNDirectory>());
    return manager;
  } catch (...) {
    VEK_ASSERT(false, "Out of memory");  // Nothing else fails here.
    return nullptr;
  }
}

// Makes `manager` the one that hosts and handlers find. Its reference passes to `slot`, and the
// former one's to the caller.
IServiceMgr* Publish(IServiceMgr*& slot, CSmartRefCountPtr<ServiceMgr> manager) {
  PublishManager(manager);
  const std::lock_guard guard(g_pointerMutex);
  return std::exchange(slot, manager.Detach());
}

}  // namespace

IServiceMgr* ServiceMgrFactory::s_svcMgr = nullptr;
SInterlockedInt32s ServiceMgrFactory::s_initCount = 0;

void ServiceMgrFactory::init() { hold(); }
void ServiceMgrFactory::init(const CParamLineArgs& args) { hold(args); }

bool ServiceMgrFactory::hold() {
  VEK_TRACE("ServiceMgrFactory::init");
  return hold(CParamLineArgs());
}

bool ServiceMgrFactory::hold(const CParamLineArgs& args) {
  VEK_TRACE("ServiceMgrFactory::init - with param");
  const std::lock_guard guard(g_factoryLock);
  if (s_initCount == 0) {
    VEK_TRACE("Initializing service manager");
    auto manager = MakeManager(args);
    if (!manager) return false;
    Publish(s_svcMgr, std::move(manager));
  }
  ++s_initCount;
  return true;
}

CSmartRefCountPtr<IServiceMgr> ServiceMgrFactory::getServiceMgr() {
  std::unique_lock guard(g_pointerMutex);
  auto manager = Retain(s_svcMgr);
  guard.unlock();
  VEK_ASSERT(manager, ReportedAs("s_svcMgr!= NULL"),
             "ServiceMgrFactory::Init must be called before use getServiceMgr()");
  return manager;
}

void ServiceMgrFactory::release() {
  const std::lock_guard guard(g_factoryLock);
  VEK_ASSERT(s_svcMgr, ReportedAs("(s_svcMgr != NULL)"), "s_svcMgr shouldn't be null when release");
  if (s_initCount == 0 || --s_initCount != 0 || !s_svcMgr) return;

  static_cast<ServiceMgr*>(s_svcMgr)->stopActiveScanner();
  Publish(s_svcMgr, nullptr)->release();
}

void ServiceMgrFactory::reset() {
  const std::lock_guard guard(g_factoryLock);
  Publish(s_svcMgr, nullptr);
}

}  // namespace Veklibhelper500
