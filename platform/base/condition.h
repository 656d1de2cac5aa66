#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/export.h"
#include "platform/base/thread_annotations.h"

namespace Nimbra500 {

// A condition variable whose time-outs follow the library's clock. It works with any lock, wakes
// threads in the order in which they came, and never wakes one without cause.
class VEK_API Condition {
 public:
  // Releases `lock` until this thread is notified (true) or the deadline, if any, comes (false).
  template <class Lock>
  bool WaitUntil(Lock& lock, std::optional<STime> deadline) VEK_REQUIRES(lock) {
    bool notified;
    {
      Waiter waiter(*this, deadline);
      lock.unlock();
      notified = waiter.Block();
    }
    lock.lock();
    return notified;
  }

  // Waits until `holds`, which is called under `lock`, gives true; false if the deadline is first.
  // The analysis cannot see that `holds` runs under the lock: let it say so (Mutex::AssertHeld).
  template <class Lock, class Predicate>
  bool WaitUntil(Lock& lock, std::optional<STime> deadline, Predicate holds) VEK_REQUIRES(lock) {
    while (!holds()) {
      if (!WaitUntil(lock, deadline)) return holds();
    }
    return true;
  }

  void NotifyOne();
  void NotifyAll();

 private:
  friend class TimedWaits;

  // A thread's place in the queue, taken before it lets go of its lock.
  class Waiter final : public TimedWait {
   public:
    Waiter(Condition& condition, std::optional<STime> deadline);
    ~Waiter();

    bool Block();
    void Notify();  // with the condition's mutex held
    void LookAtClockAgain() override;
    std::optional<STimeSpan> TimeLeft() const override;

   private:
    friend class Condition;

    Condition& m_condition;
    const std::optional<STime> m_deadline;
    std::condition_variable m_wakeUp;
    std::atomic<bool> m_notified = false;
    Waiter* m_next = nullptr;  // In the queue; guarded by the condition's mutex.
    Waiter* m_previous = nullptr;
  };

  void Enqueue(Waiter& waiter);
  void Dequeue(Waiter& waiter);

  // A std::mutex, since each waiter's std::condition_variable waits on it.
  std::mutex m_mutex;
  // Linked through the waiters themselves, so that a wait without a deadline needs no memory: a
  // thread that takes a lock back after a wait may have none to spare.
  Waiter* m_first = nullptr;  // guarded by m_mutex
  Waiter* m_last = nullptr;   // guarded by m_mutex
};

}  // namespace Nimbra500
