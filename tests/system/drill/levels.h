#pragma once

#include <cstdint>
#include <ostream>

namespace drill {

// What this process holds.
struct Levels {
  static Levels Now();

  std::int64_t threads = 0;
  std::int64_t descriptors = 0;
  std::int64_t connections = 0;  // Among the descriptors.
  std::int64_t heapBytes = 0;    // In use, not merely reserved.
};

std::ostream& operator<<(std::ostream& out, const Levels& levels);

}  // namespace drill
