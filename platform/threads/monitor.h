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
class VEK_API VEK_CAPABILITY("mutex") JTCMutex {
 public:
  using is_analysed = void;

  void lock() const VEK_ACQUIRE() { m_mutex.lock(); }
  void unlock() const VEK_RELEASE() { m_mutex.unlock(); }

 private:
  mutable std::mutex m_mutex;
};

using JTCRecursiveMutex = Nimbra500::CS_Wrapper;

// A re-entrant lock on which its holder can wait. As with CS_Wrapper, the analysis sees each hold.
class VEK_API VEK_CAPABILITY("mutex") JTCMonitor {
 public:
  using is_analysed = void;

  JTCMonitor() = default;
  virtual ~JTCMonitor();

  void lock() const VEK_ACQUIRE() {
    m_mutex.lock();
    ++m_depth;
  }
  void unlock() const VEK_RELEASE() {
    --m_depth;
    m_mutex.unlock();
  }

  // The caller holds the monitor. A wait gives it up, however often it was taken, and has it back
  // on return. The timed form follows the library's clock and is false if the time ran out, which
  // zero or less does at once.
  void wait() const VEK_REQUIRES(this);
  bool wait(std::int64_t milliseconds) const VEK_REQUIRES(this);

  // A notification that finds nobody waiting is lost.
  void notify() const { m_condition.NotifyOne(); }
  void notifyAll() const { m_condition.NotifyAll(); }

 private:
  bool WaitUntil(std::optional<Nimbra500::STime> deadline) const VEK_REQUIRES(this);

  mutable std::recursive_mutex m_mutex;
  mutable int m_depth = 0;  // guarded by the monitor
  mutable Nimbra500::Condition m_condition;
};

using JTCSynchronized = std::lock_guard<const JTCMonitor>;

}  // namespace Uvo1001206
