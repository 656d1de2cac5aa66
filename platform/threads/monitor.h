#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "platform/base/condition.h"
#include "platform/base/critical_section.h"
#include "platform/base/export.h"

// Take these locks with std::lock_guard. All of them can be taken through a const object.

namespace Uvo1001206 {

// Not re-entrant.
class VEK_API JTCMutex {
 public:
  void lock() const { m_mutex.lock(); }
  void unlock() const { m_mutex.unlock(); }

 private:
  mutable std::mutex m_mutex;
};

using JTCRecursiveMutex = Nimbra500::CS_Wrapper;

// A re-entrant lock on which its holder can wait.
class VEK_API JTCMonitor {
 public:
  JTCMonitor() = default;
  virtual ~JTCMonitor();

  void lock() const {
    m_mutex.lock();
    ++m_depth;
  }
  void unlock() const {
    --m_depth;
    m_mutex.unlock();
  }

  // The caller holds the monitor. A wait gives it up, however often it was taken, and has it back
  // on return. The timed form follows the library's clock and is false if the time ran out, which
  // zero or less does at once.
  void wait() const;
  bool wait(std::int64_t milliseconds) const;

  // A notification that finds nobody waiting is lost.
  void notify() const { m_condition.NotifyOne(); }
  void notifyAll() const { m_condition.NotifyAll(); }

 private:
  bool WaitUntil(std::optional<Nimbra500::STime> deadline) const;

  JTCRecursiveMutex m_mutex;
  mutable int m_depth = 0;  // guarded by m_mutex
  mutable Nimbra500::Condition m_condition;
};

using JTCSynchronized = std::lock_guard<const JTCMonitor>;

}  // namespace Uvo1001206
