#pragma once

#include <cstdint>
#include <string>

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
