#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <type_traits>
#include <variant>

#include "platform/base/export.h"
#include "platform/base/string.h"

namespace Nimbra500 {

// One argument of a message: a text of either width, a character, a number, an enumerator, a
// boolean (1 or 0) or a pointer. It only borrows a text.
class VEK_API STraceParameter {
 public:
  template <class T>
  STraceParameter(const T& value) : m_value(Hold(value)) {}

  // Numbers come out in decimal and pointers in hexadecimal.
  SAnsiString ToString() const;

  // As above, but an integer comes out as the hexadecimal digits of its bits.
  SAnsiString ToHexString() const;

 private:
  struct Integer {
    std::uint64_t bits;
    bool isSigned;
    std::uint8_t bytes;
  };
  using Value = std::variant<NarrowText, WideText, Integer, double, const void*>;

  template <class T>
  static Value Hold(const T& value) {
    if constexpr (TextOf<T, char>) {
      return NarrowText(value);
    } else if constexpr (TextOf<T, char16_t>) {
      return WideText(value);
    } else if constexpr (std::is_same_v<T, char> || std::is_same_v<T, char16_t>) {
      return TextView<T>(&value, &value + 1);
    } else if constexpr (std::is_enum_v<T>) {
      return Hold(+static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (std::is_integral_v<T>) {
      return Integer{static_cast<std::uint64_t>(value), std::is_signed_v<T>, sizeof(T)};
    } else if constexpr (std::is_floating_point_v<T>) {
      return static_cast<double>(value);
    } else {
      return static_cast<const void*>(value);
    }
  }

  Value m_value;
};

// Fills the placeholders of `format` in one pass, so an argument is never taken for one. "%1" to
// "%99" name an argument; "%s", "%d", "%08x" and their kin each take the next, whatever its type;
// "%%" is a percent sign. A missing argument is empty, and a surplus one is ignored.
VEK_API SAnsiString FillPlaceholders(NarrowText format, std::span<const STraceParameter> arguments);

template <class... Args>
SAnsiString FormatText(NarrowText format, const Args&... arguments) {
  return FillPlaceholders(format, std::initializer_list<STraceParameter>{arguments...});
}

}  // namespace Nimbra500
