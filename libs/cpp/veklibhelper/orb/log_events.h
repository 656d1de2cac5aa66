#pragma once

#include <cstdint>

#include "platform/base/trace.h"

namespace Veklibhelper500 {

// Tells the operator of something amiss in the broker's set-up.
inline void LogSetUpEvent(std::int32_t level, const Nimbra500::SWCharString& message) {
  constexpr std::int32_t kCategory = 28;
  constexpr std::uint32_t kMessageId = 35730;
  Nimbra500::SLog(level, kCategory, kMessageId, message);
}

}  // namespace Veklibhelper500
