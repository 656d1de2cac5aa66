#pragma once

// What the tests drive the library's clock with. It is no part of the installed interface.

#include <vector>

#include "platform/base/clock.h"

namespace Nimbra500 {

// Lets a test drive the clock, and with it every sleep and timed wait, those under way included.
// Time-outs on sockets stay on real time, as the peers do, but for those of `SocketWaiter`.
class VEK_API ClockControl {
 public:
  // Stops the clock at `time`, and ends the waits that are due by then.
  static void Hold(STime time);

  // Lets the clock run on from where it was held.
  static void Resume();

  // The time left to each timed wait that is neither due nor notified.
  static std::vector<STimeSpan> PendingWaits();
};

}  // namespace Nimbra500
