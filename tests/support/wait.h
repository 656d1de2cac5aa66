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

}  // namespace test_support
