#pragma once

#include <algorithm>
#include <compare>
#include <cstdint>
#include <optional>

#include "platform/base/export.h"

namespace Nimbra500 {

// A length of time, which may be negative. It is capped at some 30,000 years either way, so that
// adding one to a time cannot overflow.
class STimeSpan {
 public:
  constexpr STimeSpan() = default;
  constexpr explicit STimeSpan(std::int64_t milliseconds)
      : m_milliseconds(std::clamp(milliseconds, -kLimit, kLimit)) {}

  static constexpr STimeSpan FromSeconds(std::int64_t seconds) {
    return STimeSpan(std::clamp(seconds, -kLimit, kLimit) * 1000);
  }

  constexpr std::int64_t GetTotalMilliseconds() const { return m_milliseconds; }

  constexpr auto operator<=>(const STimeSpan&) const = default;

 private:
  static constexpr std::int64_t kLimit = 1'000'000'000'000'000;

  std::int64_t m_milliseconds = 0;
};

// A reading of the library's monotonic clock. Only the difference of two readings has a meaning.
class VEK_API STime {
 public:
  constexpr STime() = default;

  static STime GetCurrentTime();

  // The low 32 bits of the reading. They wrap every 49 days: subtract two of them as unsigned.
  constexpr std::int32_t GetTotalMilliseconds() const {
    return static_cast<std::int32_t>(m_milliseconds);
  }

  constexpr STime operator+(STimeSpan span) const {
    return STime(m_milliseconds + span.GetTotalMilliseconds());
  }
  constexpr STimeSpan operator-(STime earlier) const {
    return STimeSpan(m_milliseconds - earlier.m_milliseconds);
  }
  constexpr auto operator<=>(const STime&) const = default;

 private:
  constexpr explicit STime(std::int64_t milliseconds) : m_milliseconds(milliseconds) {}

  std::int64_t m_milliseconds = 0;
};

// The system's date and time in milliseconds since 1970 (UTC). It stops and moves on with the clock
// when a test drives that.
VEK_API std::int64_t CalendarMilliseconds();

// Blocks until the clock has moved on by `span`.
VEK_API void SleepFor(STimeSpan span);

// A wait that ends at a time of this clock, by other means than a `Condition`.
class VEK_API TimedWait {
 public:
  // Called from the thread that moves the clock, under a lock that every registration takes: it
  // must not block.
  virtual void LookAtClockAgain() = 0;

  // Nothing once the wait is due or has ended otherwise.
  virtual std::optional<STimeSpan> TimeLeft() const = 0;

 protected:
  ~TimedWait() = default;
};

// While it lives, `wait` counts among the waits that the clock wakes and `PendingWaits` lists.
class VEK_API TimedWaitScope {
 public:
  explicit TimedWaitScope(TimedWait& wait);
  ~TimedWaitScope();
  TimedWaitScope(const TimedWaitScope&) = delete;
  TimedWaitScope& operator=(const TimedWaitScope&) = delete;

 private:
  TimedWait& m_wait;
};

}  // namespace Nimbra500
