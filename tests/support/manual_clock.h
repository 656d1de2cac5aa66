#pragma once

#include <cstddef>
#include <cstdint>
#include <thread>

#include "platform/base/clock_control.h"

namespace test_support {

// While one lives, the library's clock stands still in this process, but for `Advance`.
//
//   ManualClock clock;
//   thread->start();
//   ASSERT_TRUE(clock.WaitForSleeper(5000));  // it has done its first pass
//   clock.Advance(5000);
//   ASSERT_TRUE(clock.WaitForSleeper(5000));  // and now its second
//
// A thread stops counting as asleep the moment it is notified or due, not when it gets to run.
class ManualClock {
 public:
  explicit ManualClock(Nimbra500::STime start = Nimbra500::STime::GetCurrentTime());
  ~ManualClock();
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;

  void Advance(std::int64_t milliseconds);

  // Waits until at least `count` threads are in a sleep or a timed wait.
  [[nodiscard]] bool WaitForSleepers(std::size_t count = 1) const;

  // Waits until some thread has exactly this long left to sleep.
  [[nodiscard]] bool WaitForSleeper(std::int64_t millisecondsLeft) const;
};

// While one lives, `clock` keeps the pace of real time. The library's own waits for a silent peer,
// such as the look-up of a reference on its port, end only as time passes for them.
class RealPace {
 public:
  explicit RealPace(ManualClock& clock);

 private:
  std::jthread m_thread;
};

}  // namespace test_support
