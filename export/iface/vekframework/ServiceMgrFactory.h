#pragma once

#include "platform/base/command_line.h"
#include "platform/base/export.h"
#include "platform/base/interlocked.h"
#include "platform/base/ref_count.h"
#include "vekframework/IServiceMgr.h"

namespace Veklibhelper500 {

// Keeps the process's one service manager, from the first `init` to the `release` that matches it.
// Any thread may call it, and the cycle may be repeated.
class VEK_API ServiceMgrFactory {
 public:
  ServiceMgrFactory() = delete;

  // The first call makes the manager, and later ones only count. If the process has no ORB yet, it
  // sets one up from the registry key "YUB". With "-activescanner 1" among `args`, a thread of its
  // own keeps the sessions alive; otherwise the proxies' callers do.
  //
  // Nothing is thrown. After a failure there is no manager, and the call has not counted.
  static void init(const Nimbra500::CParamLineArgs& args);
  static void init();

  // Null, with an assertion, while there is none.
  static Nimbra500::CSmartRefCountPtr<IServiceMgr> getServiceMgr();

  // The last call waits for the scanner and lets go of the manager. That ends when its last holder
  // lets go too, and all of its sessions expire with it. A call too many is only asserted.
  static void release();

  // Forgets the manager, which is then never destroyed. The count stays.
  static void reset();

 private:
  friend class ServiceMgrFactoryInit;

  // `init`, telling whether it has counted: only then is a `release` owed.
  static bool hold();
  static bool hold(const Nimbra500::CParamLineArgs& args);

  static IServiceMgr* s_svcMgr;  // Has a reference of its own.
  static Nimbra500::SInterlockedInt32s s_initCount;
};

// Holds the manager for a scope. If its `init` failed, it has nothing to release.
class VEK_API ServiceMgrFactoryInit {
 public:
  ServiceMgrFactoryInit() : m_holds(ServiceMgrFactory::hold()) {}
  explicit ServiceMgrFactoryInit(const Nimbra500::CParamLineArgs& args)
      : m_holds(ServiceMgrFactory::hold(args)) {}
  ServiceMgrFactoryInit(const ServiceMgrFactoryInit&) = delete;
  ServiceMgrFactoryInit& operator=(const ServiceMgrFactoryInit&) = delete;
  ~ServiceMgrFactoryInit() {
    if (m_holds) ServiceMgrFactory::release();
  }

 private:
  const bool m_holds;
};

}  // namespace Veklibhelper500
