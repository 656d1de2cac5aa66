#pragma once

#include <cstdint>

namespace Veklibhelper500 {

// A 32-bit integer that starts at 0.
class PLong {
 public:
  constexpr PLong(std::int32_t value = 0) : m_value(value) {}
  constexpr operator std::int32_t() const { return m_value; }

 private:
  std::int32_t m_value;
};

}  // namespace Veklibhelper500
