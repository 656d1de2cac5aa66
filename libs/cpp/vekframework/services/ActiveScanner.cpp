#include "vekframework/services/ActiveScanner.h"

#include "platform/base/trace.h"
#include "vekframework/VEKFrameworkException.h"
#include "vekframework/services/ServiceMgr.h"

namespace Veklibhelper500 {
namespace {

constexpr char kTraceSource[] = "ActiveScanner";

}  // namespace

ActiveScanner::ActiveScanner(ServiceMgr* manager, std::uint32_t interval)
    : TerminatingThread("ActiveScanner"), m_manager(manager), m_interval(interval) {}

void ActiveScanner::run() {
  VEK_TRACE("Active scanner activated");
  try {
    // A failed pass is repeated at once. That cannot spin, as its duties are no longer due.
    while (!isStopped()) {
      if (TryPass() && sleep_with_stop_alarm(m_interval)) break;
    }
  } catch (...) {
    VEK_TRACE("Active scanner unknown exception");
  }
  VEK_TRACE("Active scanner exits");
}

bool ActiveScanner::TryPass() {
  try {
    m_manager->pulse(true);
    return true;
  } catch (const VEKFrameworkException& failure) {
    VEK_TRACE("ActiveScanner::run(): VEKFramework error: %1(%2)", failure.details(),
              static_cast<std::int32_t>(failure.errCode()));
  } catch (const CORBA_SystemException& failure) {
    VEK_TRACE("ActiveScanner::run(): CORBA system error: %1", failure.reason());
  } catch (const CORBA_UserException&) {
    VEK_TRACE("ActiveScanner::run(): CORBA user error");
  } catch (...) {
    VEK_TRACE("ActiveScanner::run(): unexpected exception");
  }
  return false;
}

}  // namespace Veklibhelper500
