#pragma once

#include <cstdint>

#include "platform/base/export.h"
#include "platform/threads/monitor.h"
#include "platform/threads/terminating_thread.h"

namespace Veklibhelper500 {

class QUVASimpleFactoryMgr;

// Repeats the cycle of a manager, which must outlive it. While the manager knows no factory, the
// first twelve waits last 5 seconds; all others last the interval, at first the registry's
// "PingServerInterval" seconds (60 by default). Any thread may call.
class VEK_API QUVASimpleFactoryMgrThread : public Nimbra500::TerminatingThread {
 public:
  explicit QUVASimpleFactoryMgrThread(QUVASimpleFactoryMgr& manager);

  void run() override;
  void stop() override;

  // Ends the wait that is under way, if there is one.
  void doWorkNow();

  // Holds from the next wait on. Zero or less gives 60 seconds.
  void set_sleeping_interval(std::int32_t milliseconds);

 private:
  void RunCycle();
  void AwaitNextCycle();

  QUVASimpleFactoryMgr& m_manager;

  // Only the thread itself uses these.
  bool m_startingUp = true;
  std::int32_t m_startUpCycles = 0;

  Uvo1001206::JTCMonitor m_monitor;
  std::int32_t m_interval;
};

}  // namespace Veklibhelper500
