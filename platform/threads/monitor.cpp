#include "platform/threads/monitor.h"

namespace Uvo1001206 {
namespace {

// All of a thread's holds on a monitor, given up and taken back as one: a count that the analysis
// cannot follow.
struct EveryHold {
  void lock() const VEK_NO_THREAD_SAFETY_ANALYSIS {
    for (int i = 0; i < depth; ++i) monitor.lock();
  }
  void unlock() const VEK_NO_THREAD_SAFETY_ANALYSIS {
    for (int i = 0; i < depth; ++i) monitor.unlock();
  }

  const JTCMonitor& monitor;
  const int depth;
};

}  // namespace

JTCMonitor::~JTCMonitor() = default;

void JTCMonitor::wait() const { WaitUntil(std::nullopt); }

bool JTCMonitor::wait(std::int64_t milliseconds) const {
  return WaitUntil(Nimbra500::STime::GetCurrentTime() + Nimbra500::STimeSpan(milliseconds));
}

// The analysis takes the holds for no lock, so it cannot see them given to the condition.
bool JTCMonitor::WaitUntil(std::optional<Nimbra500::STime> deadline) const
    VEK_NO_THREAD_SAFETY_ANALYSIS {
  const EveryHold holds{*this, m_depth};
  return m_condition.WaitUntil(holds, deadline);
}

}  // namespace Uvo1001206
