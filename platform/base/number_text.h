#pragma once

// Numbers to text and back, whatever the locale. A reader takes the whole text as one number, with
// no blanks around it, and leaves `value` alone when it returns false.

#include <algorithm>
#include <charconv>
#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "platform/base/export.h"
#include "platform/base/string.h"

namespace Nimbra500 {

namespace detail {

// 36, which no base has, for anything but a digit or an ASCII letter.
constexpr std::uint32_t DigitValue(std::uint32_t c) {
  if (c - '0' < 10) return c - '0';
  return (c | 0x20) - 'a' < 26 ? (c | 0x20) - 'a' + 10 : 36;
}

// No number of this many decimal digits overflows 64 bits, so they need no check.
inline constexpr std::size_t kSafeDecimalDigits = 19;

template <class Char, class Integer>
bool ReadInteger(TextView<Char> text, Integer& value, std::uint32_t base) {
  const bool negative = std::is_signed_v<Integer> && text.starts_with('-');
  if (text.size() > 1 && (negative || text[0] == '+')) text.remove_prefix(1);

  std::uint64_t magnitude = 0;
  if (base == 10 && text.size() <= kSafeDecimalDigits) {
    for (const Char c : text) {
      const std::uint32_t digit = static_cast<std::uint32_t>(c) - '0';
      if (digit >= 10) return false;
      magnitude = magnitude * 10 + digit;
    }
  } else {
    for (const Char c : text) {
      const std::uint32_t digit = DigitValue(c);
      if (digit >= base || __builtin_mul_overflow(magnitude, base, &magnitude) ||
          __builtin_add_overflow(magnitude, digit, &magnitude)) {
        return false;
      }
    }
  }
  if (magnitude > std::uint64_t{std::numeric_limits<Integer>::max()} + negative) return false;
  value = static_cast<Integer>(negative ? 0 - magnitude : magnitude);
  return true;
}

// Appends what `std::to_chars` makes of the arguments.
template <class Char>
void AppendChars(SString_t<Char>& out, auto... arguments) {
  char digits[72];
  char* const end = std::to_chars(digits, std::end(digits), arguments...).ptr;
  out.appendInPlace(end - digits, [&](Char* tail) { return std::copy(digits, end, tail); });
}

}  // namespace detail

// Reads digits in a base from 2 to 36, after an optional "+" or, for a signed type, "-". The empty
// text reads as 0. False for anything else, and for a number that the type cannot hold.
bool StringConvToInteger(NarrowText text, std::integral auto& value, std::uint32_t base = 10) {
  return detail::ReadInteger(text, value, base);
}
bool StringConvToInteger(WideText text, std::integral auto& value, std::uint32_t base = 10) {
  return detail::ReadInteger(text, value, base);
}

// Appends the number to `out`, with lower-case letters in a base above 10.
template <class Char>
void StringConvFromInteger(SString_t<Char>& out, std::integral auto value, int base = 10) {
  detail::AppendChars(out, value, base);
}

// Reads a number with "." as its decimal point and an optional sign and exponent, or "inf" or
// "nan". False for the empty text, and for a number that the type cannot hold.
VEK_API bool NeutralStringToReal(NarrowText text, float& value);
VEK_API bool NeutralStringToReal(NarrowText text, double& value);
VEK_API bool NeutralStringToReal(WideText text, float& value);
VEK_API bool NeutralStringToReal(WideText text, double& value);

// Each `FromNumber` appends to `out`.
struct NeutralString {
  template <class Char>
  static void FromNumber(SString_t<Char>& out, std::integral auto value) {
    detail::AppendChars(out, value);
  }

  // The shortest text that reads back exactly.
  template <class Char>
  static void FromNumber(SString_t<Char>& out, std::floating_point auto value) {
    detail::AppendChars(out, value);
  }

  // Rounded to `precision` significant digits (17 at most), without trailing zeros.
  template <class Char>
  static void FromNumber(SString_t<Char>& out, double value, int precision) {
    detail::AppendChars(out, value, std::chars_format::general, std::min(precision, 17));
  }
};

// The same conversions, between a number and a string of its own.
template <class Char>
struct SStringConv_t {
  static SString_t<Char> ToString(std::integral auto value, int base = 10) {
    SString_t<Char> text;
    StringConvFromInteger(text, value, base);
    return text;
  }

  static SString_t<Char> ToString(std::floating_point auto value,
                                  std::same_as<int> auto... precision) {
    SString_t<Char> text;
    NeutralString::FromNumber(text, value, precision...);
    return text;
  }

  static bool FromString(TextView<Char> text, std::integral auto& value, std::uint32_t base = 10) {
    return StringConvToInteger(text, value, base);
  }

  static bool FromString(TextView<Char> text, std::floating_point auto& value) {
    return NeutralStringToReal(text, value);
  }
};

using SWCharStringConv = SStringConv_t<char16_t>;
using SAsciiStringConv = SStringConv_t<char>;
using SAnsiStringConv = SStringConv_t<char>;

}  // namespace Nimbra500
