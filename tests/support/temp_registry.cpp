/*
 * Points the library at registry paths inside a temporary folder, through two environment
 * variables.
 */
#include "support/temp_registry.h"

#include "platform/base/environment.h"
#include "platform/base/registry.h"

namespace test_support {

using Nimbra500::SEnv;
using Nimbra500::SWCharString;

TempRegistry::TempRegistry() {
  SEnv::PutEnv(SWCharString(u"VEK_MACHINE_REGISTRY=") << m_folder.PathOf("machine"));
  SEnv::PutEnv(SWCharString(u"VEK_USER_REGISTRY=") << m_folder.PathOf("user"));
}

void WriteShortestTimeout() {
  // Written as a bare count of milliseconds, "30000", with no unit.
  Nimbra500::CompanyRegistry(u"YUB").WriteValue(
      u"ConnectionTimeout", SWCharString() << static_cast<std::int32_t>(kShortestTimeout.count()));
}

}  // namespace test_support
