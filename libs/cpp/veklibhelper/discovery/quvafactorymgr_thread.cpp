/*
 * Runs the background loop that looks for the naming service, pings new servers, pings all servers
 * and then sleeps. The sleep is short while the program starts up and no server is known, and
 * takes the configured interval afterwards. `stop`, `doWorkNow` and the interval setter share one
 * monitor with the sleep, so another thread can cut it short or change its length. The stop flag
 * is tested between the steps, so a stop takes effect once the current step returns.
 */
#include "veklibhelper/quvafactorymgr_thread.h"

#include <limits>

#include "veklibhelper/discovery/monitor_settings.h"
#include "veklibhelper/quvafactorymgr.h"

namespace Veklibhelper500 {
namespace {

using Uvo1001206::JTCSynchronized;

constexpr char kTraceSource[] = "quvafactorymgr";

constexpr std::int32_t kDefaultInterval = 60'000;
constexpr std::int32_t kStartUpInterval = 5'000;
constexpr std::int32_t kStartUpWaits = 12;

std::int32_t ReadInterval() {
  const auto seconds = ReadPositiveOption(u"PingServerInterval", kDefaultInterval / 1000);
  // Guards the multiplication: 2,147,483 seconds still fit in 32 bits as milliseconds, while
  // 2,147,484 would overflow and give the default of 60,000.
  const bool fits = seconds <= std::numeric_limits<std::int32_t>::max() / 1000;
  return fits ? seconds * 1000 : kDefaultInterval;
}

}  // namespace

QUVASimpleFactoryMgrThread::QUVASimpleFactoryMgrThread(QUVASimpleFactoryMgr& manager)
    : TerminatingThread("QUVASimpleFactoryMgrThread"),
      m_manager(manager),
      m_interval(ReadInterval()) {}

void QUVASimpleFactoryMgrThread::run() {
  while (!isStopped()) {
    try {
      RunCycle();
    } catch (...) {
      // An exception costs the rest of this cycle, not the thread; the loop sleeps and tries
      // again.
      VEK_TRACE("QUVASimpleFactoryMgrThread::run Name(%1): unknown exception!",
                m_manager.GetName());
    }
    AwaitNextCycle();
  }
  VEK_TRACE("QUVASimpleFactoryMgrThread Name(%1) exited ..", m_manager.GetName());
}

void QUVASimpleFactoryMgrThread::RunCycle() {
  VEK_TRACE("QUVASimpleFactoryMgrThread::run: LocateNamingService");
  m_manager.LocateNamingService();
  if (isStopped()) return;

  VEK_TRACE("QUVASimpleFactoryMgrThread::run: SendPingToNewServers");
  m_manager.SendPingToNewServers(false);
  if (isStopped()) return;

  VEK_TRACE("QUVASimpleFactoryMgrThread::run: SendPingToAllServers");
  m_manager.SendPingToAllServers(false);
  if (isStopped()) return;

  // Allows at most 12 short waits of 5 seconds, about a minute. The 13th full cycle finds the
  // counter at 12 and ends the start-up phase, as does the first known server. Once false, the
  // flag stays false, so losing all servers later does not bring the short waits back.
  m_startingUp =
      m_startingUp && m_startUpCycles++ < kStartUpWaits && m_manager.GetNumKnownServers() == 0;
}

void QUVASimpleFactoryMgrThread::AwaitNextCycle() {
  // `stop` takes the monitor too, so it cannot fall between the test and the wait.
  const JTCSynchronized lock(m_monitor);
  if (!isStopped()) m_monitor.wait(m_startingUp ? kStartUpInterval : m_interval);
}

void QUVASimpleFactoryMgrThread::stop() {
  const JTCSynchronized lock(m_monitor);
  // The woken thread cannot go on until this method releases the monitor, and by then the stop has
  // been recorded.
  m_monitor.notify();
  TerminatingThread::stop();
}

void QUVASimpleFactoryMgrThread::doWorkNow() {
  const JTCSynchronized lock(m_monitor);
  m_monitor.notify();
}

void QUVASimpleFactoryMgrThread::set_sleeping_interval(std::int32_t milliseconds) {
  const JTCSynchronized lock(m_monitor);
  // Zero or a negative value selects the default. A wait already in progress keeps its old length.
  m_interval = milliseconds > 0 ? milliseconds : kDefaultInterval;
}

}  // namespace Veklibhelper500
