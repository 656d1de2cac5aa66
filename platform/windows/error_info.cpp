#include "platform/windows/error_info.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform/base/mutex.h"

using Nimbra500::SWCharString;

namespace {

thread_local std::optional<ComErrorInfo> t_errorInfo;

struct ProgIds {
  Nimbra500::Mutex mutex;
  std::map<GUID, SWCharString> byClass VEK_GUARDED_BY(mutex);
};

// Never destroyed: errors may still be reported while the process exits.
ProgIds& TheProgIds() {
  static auto* const progIds = new ProgIds;
  return *progIds;
}

}  // namespace

void SetErrorInfo(ComErrorInfo info) { t_errorInfo = std::move(info); }

std::optional<ComErrorInfo> GetErrorInfo() { return std::exchange(t_errorInfo, std::nullopt); }

void RegisterProgID(const GUID& clsid, const SWCharString& progId) {
  const std::lock_guard lock(TheProgIds().mutex);
  TheProgIds().byClass[clsid] = progId;
}

SWCharString ProgIDFromCLSID(const GUID& clsid) {
  ProgIds& progIds = TheProgIds();
  const std::lock_guard lock(progIds.mutex);
  const auto found = progIds.byClass.find(clsid);
  return found != progIds.byClass.end() ? found->second : SWCharString();
}
