#pragma once

#include <cstdint>
#include <future>
#include <string>

#include "support/manual_clock.h"
#include "support/wait.h"
#include "veklibhelper/getior.h"

// One call of `GetIOR` and what came of it. The buffers start full of '#'.
struct IorFetch {
  IorFetch(const char* host, std::uint16_t port, const char* kind = "glt",
           std::uint32_t iorCapacity = 64, std::uint32_t nameCapacity = 64)
      : ior(iorCapacity, '#'),
        name(nameCapacity, '#'),
        iorLength(iorCapacity),
        nameLength(nameCapacity),
        result(GetIOR(host, port, kind, ior.data(), &iorLength, name.data(), &nameLength)) {
    ior.resize(iorLength);
    name.resize(nameLength);
  }

  std::string ior;
  std::string name;
  std::uint32_t iorLength;
  std::uint32_t nameLength;
  std::uint32_t result;
};

inline constexpr std::uint32_t kNotEndedInTime = 0xFFFF'FFFF;

// Whether work that waits on a held clock ends in time. Work that does not is let go by moving the
// clock far on, so that the test ends either way.
template <class Result>
bool EndsOnHeldClock(std::future<Result>& work, test_support::ManualClock& clock) {
  if (work.wait_for(test_support::kPatience) == std::future_status::ready) return true;
  clock.Advance(3'600'000);
  work.wait();
  return false;
}

// The result of a fetch that waits on a held clock, or kNotEndedInTime.
inline std::uint32_t ResultOnHeldClock(std::future<std::uint32_t>& fetch,
                                       test_support::ManualClock& clock) {
  return EndsOnHeldClock(fetch, clock) ? fetch.get() : kNotEndedInTime;
}
