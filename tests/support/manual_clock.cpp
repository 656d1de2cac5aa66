/*
 * Holds the library's clock through ClockControl and moves it by holding it again at a later time.
 * The waits poll the list of pending waits in real time, so they work while the held clock stands
 * still.
 */
#include "support/manual_clock.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include "support/wait.h"

namespace test_support {

using Nimbra500::ClockControl;
using Nimbra500::STime;
using Nimbra500::STimeSpan;

ManualClock::ManualClock(STime start) { ClockControl::Hold(start); }

ManualClock::~ManualClock() { ClockControl::Resume(); }

void ManualClock::Advance(std::int64_t milliseconds) {
  // A test's leap and the steps of a RealPace may come at once: neither may be lost.
  static std::mutex mutex;
  const std::lock_guard lock(mutex);
  // Reading and holding must be one step: leaps of 20 and 5000 ms that both read 0 would end at 20
  // or 5000, not 5020.
  ClockControl::Hold(STime::GetCurrentTime() + STimeSpan(milliseconds));
}

bool ManualClock::WaitForSleepers(std::size_t count) const {
  return WaitUntil([&] { return ClockControl::PendingWaits().size() >= count; });
}

bool ManualClock::WaitForSleeper(std::int64_t millisecondsLeft) const {
  return WaitUntil([&] {
    return std::ranges::count(ClockControl::PendingWaits(), STimeSpan(millisecondsLeft)) > 0;
  });
}

RealPace::RealPace(ManualClock& clock)
    : m_thread([&clock](const std::stop_token& stop) {
        using std::chrono::steady_clock;
        const steady_clock::time_point start = steady_clock::now();
        std::int64_t advanced = 0;
        while (!stop.stop_requested()) {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          const std::int64_t due =
              std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - start)
                  .count();
          // Measuring from the start keeps late wake-ups from adding up: waking at 20 and then 43
          // ms advances by 20 and then 23.
          clock.Advance(due - advanced);
          advanced = due;
        }
      }) {}

}  // namespace test_support
