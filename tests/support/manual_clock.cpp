#include "support/manual_clock.h"

#include <algorithm>

#include "support/wait.h"

namespace test_support {

using Nimbra500::ClockControl;
using Nimbra500::STime;
using Nimbra500::STimeSpan;

ManualClock::ManualClock(STime start) { ClockControl::Hold(start); }

ManualClock::~ManualClock() { ClockControl::Resume(); }

void ManualClock::Advance(std::int64_t milliseconds) {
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

}  // namespace test_support
