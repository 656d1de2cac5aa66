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

void ThrowRelogonFailure(const CORBA_SystemException& failure, const Nimbra500::SWCharString& dxn) {
  const VEKFrameworkException error(VEKFrameworkException::CORBA_SYSTEM_ERROR,
                                    Nimbra500::ToSWCharString(failure.reason()).c_str(),
                                    FrameworkText::kSystemException, failure, dxn.c_str());
  if (IsTimeOut(failure)) throw RelogonTimedOut(error);
  throw error;
}

RelogonPtr NewRelogon() {
  Installed& installed = TheInstalled();
  std::unique_lock guard(installed.mutex);
  const RelogonMaker maker = installed.maker;
  guard.unlock();
  return maker ? MapOutOfMemory(maker) : nullptr;
}

}  // namespace Veklibhelper500
