#include "vekframework/VEKServiceTemplate.h"

#include "vekframework/ServiceMgrFactory.h"
#include "vekframework/core/framework_errors.h"

using namespace Nimbra500;

namespace Veklibhelper500 {

ManagedServicePtr GetServiceForProxy(const SWCharString& id, const SWCharString& svc,
                                     ServerSpecPtr spec, const SWCharString& uri,
                                     const SWCharString& token,
                                     const IManagedService::IHelperFactory& helperFactory) {
  const auto manager = ServiceMgrFactory::getServiceMgr();
  if (!manager) ThrowNullService(svc.c_str(), spec->getName().c_str());
  return manager->getManagedService(id, svc, spec, uri, token, helperFactory);
}

}  // namespace Veklibhelper500
