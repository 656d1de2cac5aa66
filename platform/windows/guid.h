#pragma once

#include <compare>
#include <cstdint>

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];

  auto operator<=>(const GUID&) const = default;
};
