#include "vekframework/AbstractStubHelper.h"

#include "vekframework/ServiceMgrFactory.h"

namespace Veklibhelper500 {

CORBA_Object_var AbstractStubHelper::getService(const Text& svc, ServerSpecPtr& spec,
                                                const Text& uri, const Text&) {
  const auto manager = ServiceMgrFactory::getServiceMgr();
  return manager ? manager->getUnmanagedService(svc, spec, uri) : CORBA_Object_var();
}

bool AbstractStubHelper::isRecoverable(const CORBA_SystemException&) { return true; }
bool AbstractStubHelper::isStateful() { return false; }

bool AbstractStubHelperEx::isRecoverable(const VEK_vek_abuse&) { return false; }

}  // namespace Veklibhelper500
