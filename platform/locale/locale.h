#pragma once

#include <cstdint>

#include "platform/base/export.h"
#include "platform/base/string.h"

namespace Nimbra500 {

class VEK_API SLocale {
 public:
  // The language tag of a Windows locale id: "de-AT" for 0x0C07, or "de" without `withRegion`. The
  // ids 0, 0x400 and 0x800 stand for the host's locale. Empty for an unknown id.
  static SWCharString LcidToRfc1766(std::uint32_t lcid, bool withRegion);
};

}  // namespace Nimbra500
