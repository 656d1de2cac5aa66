#pragma once

#include <chrono>
#include <functional>

namespace test_support {

// How long to wait for something that must happen. Only a failing test waits this long, so it is
// generous enough for a loaded machine.
inline constexpr std::chrono::milliseconds kPatience = std::chrono::seconds(45);

// Polls until `holds` gives true; false if it has not after `limit` of real time.
[[nodiscard]] bool WaitUntil(const std::function<bool()>& holds,
                             std::chrono::milliseconds limit = kPatience);

// The kernel's id of the calling thread, for WaitUntilBlocked.
int ThreadId();

// Polls until the thread of this process with that id has slept on a futex for a few polls in a
// row, as one does that waits for a lock without a time-out, which the library's clock cannot see.
// Only for a thread that sleeps nowhere else on its way to that wait.
[[nodiscard]] bool WaitUntilBlocked(int threadId);

}  // namespace test_support
