#include "support/temp_registry.h"

#include "platform/base/environment.h"

namespace test_support {

using Nimbra500::SEnv;
using Nimbra500::SWCharString;

TempRegistry::TempRegistry() {
  SEnv::PutEnv(SWCharString(u"VEK_MACHINE_REGISTRY=") << m_folder.PathOf("machine"));
  SEnv::PutEnv(SWCharString(u"VEK_USER_REGISTRY=") << m_folder.PathOf("user"));
}

}  // namespace test_support
