#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/base/condition.h"
#include "platform/base/export.h"
#include "platform/base/mutex.h"
#include "platform/threads/thread.h"

namespace Nimbra500 {

// A thread that any other can ask to stop. Its `run` has to heed the request.
class VEK_API TerminatingThread : public Uvo1001206::JTCThread {
 public:
  virtual bool isStopped() const;

  // Makes the request, for good, and ends the thread's sleep. Does not wait for the thread.
  virtual void stop();

  // Ends the sleep that is under way, if there is one, without asking the thread to stop.
  virtual void awake();

  // Sleeps on the library's clock. True if a stop was requested, before the sleep or during it.
  virtual bool sleep_with_stop_alarm(std::int64_t milliseconds);

 protected:
  explicit TerminatingThread(std::string name = {});

 private:
  mutable Mutex m_stopMutex;
  bool m_stopRequested VEK_GUARDED_BY(m_stopMutex) = false;
  Condition m_alarm;
};

}  // namespace Nimbra500
