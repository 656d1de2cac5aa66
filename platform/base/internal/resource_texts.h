#pragma once

#include <cstdint>

namespace Nimbra500 {

// Null for an unknown id.
const char* FindBuiltInText(std::uint32_t id);

}  // namespace Nimbra500
