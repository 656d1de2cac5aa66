#pragma once

#include <concepts>
#include <cstdint>

#include "platform/base/number_text.h"
#include "platform/base/registry.h"

namespace Veklibhelper500 {

inline constexpr std::int16_t kDefaultPingSeconds = 10;

// The value in the registry's options, or `fallback` unless that is a positive number that fits.
template <std::signed_integral Number>
Number ReadPositiveOption(Nimbra500::WideText name, Number fallback) {
  Number value = 0;
  Nimbra500::StringConvToInteger(Nimbra500::OptionsRegistry().ReadValue(name), value);
  return value > 0 ? value : fallback;
}

// How long a factory is given to answer.
inline std::int16_t ReadPingSeconds() {
  return ReadPositiveOption(u"PingServerTimeout", kDefaultPingSeconds);
}

}  // namespace Veklibhelper500
