#pragma once

#include <chrono>

#include "support/temp_folder.h"

namespace test_support {

// Gives this process, and the programs that it starts, an empty registry for as long as it lives.
// Every test has one already. Make it before any thread starts.
class TempRegistry {
 public:
  TempRegistry();

 private:
  TempFolder m_folder;
};

// The shortest time-out that the library lets calls have. Managers that start after this is written
// use it; the broker keeps what its first start found for the whole process.
inline constexpr std::chrono::milliseconds kShortestTimeout{30'000};
void WriteShortestTimeout();

}  // namespace test_support
