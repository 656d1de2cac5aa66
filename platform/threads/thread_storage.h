#pragma once

#include <cstdint>

#include "platform/base/export.h"

namespace Uvo1001206 {

using JTCThreadKey = std::uint32_t;

// One pointer per key and thread, null until that thread sets it. What it points to is not owned.
class VEK_API JTCTSS {
 public:
  // Throws JTCSystemCallException when the process has no key left.
  static JTCThreadKey allocate();
  static void release(JTCThreadKey key);

  static void* get(JTCThreadKey key);
  static void set(JTCThreadKey key, void* value);
};

}  // namespace Uvo1001206
