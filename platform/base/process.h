#pragma once

#include <cstdint>

#include "platform/base/export.h"

namespace Nimbra500 {

class VEK_API SSystem {
 public:
  // At least 1.
  static std::uint32_t NumberOfCPUs();
};

class VEK_API CZQProcess {
 public:
  static std::uint32_t GetCurrentProcessID();

  // Never 0, and shared with no other running thread of this process.
  static std::uint32_t GetCurrentThreadID();

  // Sleeps on the library's clock.
  static void SecSleep(std::int64_t seconds);

  // Why this process cannot open one more file or connection right now ("no file descriptor is
  // left", "no memory is left"), or null if it can. It opens and closes one descriptor to find out.
  static const char* WhyNoDescriptor();

  // Ends the process at once: no destructor or exit handler runs. False if there is no such process
  // or it may not be ended.
  static bool ForceKillProcess(std::uint32_t processId);
};

}  // namespace Nimbra500
