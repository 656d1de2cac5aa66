#include "platform/threads/terminating_thread.h"

namespace Nimbra500 {

TerminatingThread::TerminatingThread(std::string name) : JTCThread(std::move(name)) {}

bool TerminatingThread::isStopped() const {
  std::lock_guard lock(m_stopMutex);
  return m_stopRequested;
}

void TerminatingThread::stop() {
  std::lock_guard lock(m_stopMutex);
  m_stopRequested = true;
  m_alarm.NotifyAll();
}

void TerminatingThread::awake() {
  std::lock_guard lock(m_stopMutex);
  m_alarm.NotifyAll();
}

bool TerminatingThread::sleep_with_stop_alarm(std::int64_t milliseconds) {
  std::unique_lock lock(m_stopMutex);
  if (!m_stopRequested) m_alarm.WaitUntil(lock, STime::GetCurrentTime() + STimeSpan(milliseconds));
  return m_stopRequested;
}

}  // namespace Nimbra500
