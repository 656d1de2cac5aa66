#include "vekframework/services/relogon.h"

#include <mutex>
#include <utility>

#include "platform/base/mutex.h"
#include "vekframework/core/framework_errors.h"

namespace Veklibhelper500 {
namespace {

struct Installed {
  Nimbra500::Mutex mutex;
  RelogonMaker maker VEK_GUARDED_BY(mutex);
};

// Made at its first use, which may be the library's own wiring when it is loaded.
Installed& TheInstalled() {
  static Installed installed;
  return installed;
}

}  // namespace

RelogonMaker InstallRelogon(RelogonMaker maker) {
  Installed& installed = TheInstalled();
  const std::lock_guard guard(installed.mutex);
  return std::exchange(installed.maker, std::move(maker));
}

RelogonPtr NewRelogon() {
  Installed& installed = TheInstalled();
  std::unique_lock guard(installed.mutex);
  const RelogonMaker maker = installed.maker;
  guard.unlock();
  return maker ? MapOutOfMemory(maker) : nullptr;
}

}  // namespace Veklibhelper500
