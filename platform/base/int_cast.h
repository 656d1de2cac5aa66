/*
 * Converts a number between integer types and throws if the target cannot hold it. int_cast tests
 * the range first and, only on failure, chooses one of three exceptions by the signs of the value
 * and the target. They share a base that carries the kind, the value and both type names, so one
 * handler can catch them all.
 */
#pragma once

#include <bit>
#include <concepts>
#include <cstdint>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "platform/base/export.h"

namespace Nimbra500 {

class VEK_API IntCastException : public std::runtime_error {
 public:
  enum Kind : std::int32_t { kPositiveOverflow = 1, kNegativeOverflow = 2, kUnsignedNegative = 3 };

  // Replaces the general text given to runtime_error with the one for the kind.
  const char* what() const noexcept override { return m_detail; }

  Kind GetKind() const { return m_kind; }
  // A negative value is given in two's complement.
  std::uint64_t GetValue() const { return m_value; }
  const char* GetSourceType() const { return m_sourceType; }
  const char* GetTargetType() const { return m_targetType; }

 protected:
  // The texts must be literals.
  IntCastException(Kind kind, std::uint64_t value, const char* sourceType, const char* targetType,
                   const char* detail)
      : std::runtime_error("int cast error"),
        m_kind(kind),
        m_value(value),
        m_sourceType(sourceType),
        m_targetType(targetType),
        m_detail(detail) {}

 private:
  Kind m_kind;
  // Negative numbers arrive widened with their sign: -1 from any signed type is held as 64 ones.
  std::uint64_t m_value;
  // Only pointers are kept, here and below, so the texts must outlive every copy of the exception.
  const char* m_sourceType;
  const char* m_targetType;
  const char* m_detail;
};

// Thrown for a number above the target's maximum, such as 300 for an 8-bit type.
struct VEK_API PositiveOverflowException : IntCastException {
  PositiveOverflowException(std::uint64_t value, const char* source, const char* target)
      : IntCastException(kPositiveOverflow, value, source, target,
                         "int_cast error: positive overflow") {}
};

// Thrown for a number below a signed target's minimum, such as -200 for int8.
struct VEK_API NegativeOverflowException : IntCastException {
  NegativeOverflowException(std::uint64_t value, const char* source, const char* target)
      : IntCastException(kNegativeOverflow, value, source, target,
                         "int_cast error: negative overflow ") {}
};

// Thrown for any negative number when the target is unsigned, such as -1 for uint32.
struct VEK_API UnsignedNegativeException : IntCastException {
  UnsignedNegativeException(std::uint64_t value, const char* source, const char* target)
      : IntCastException(kUnsignedNegative, value, source, target,
                         "int cast error: storing negative in unsigned data type") {}
};

namespace detail {

// Signedness picks the row and the power of two in the size picks the column: four unsigned bytes
// give row 0, column 2, "uint32". Distinct types of equal size and sign share a name.
template <class Integer>
constexpr const char* IntegerName() {
  constexpr const char* kNames[2][4] = {{"uint8", "uint16", "uint32", "uint64"},
                                        {"int8", "int16", "int32", "int64"}};
  return kNames[std::is_signed_v<Integer>][std::countr_zero(sizeof(Integer))];
}

}  // namespace detail

// The same number in another integer type; throws an `IntCastException` if it does not fit.
template <std::integral Target, std::integral Source>
constexpr Target int_cast(Source value) {
  // in_range compares the numbers themselves, without the usual conversions that would make -1
  // equal to 4294967295 as a uint32.
  if (std::in_range<Target>(value)) [[likely]]
    return static_cast<Target>(value);

  constexpr const char* kSource = detail::IntegerName<Source>();
  constexpr const char* kTarget = detail::IntegerName<Target>();
  // Zero fits every target, so a value that gets here and is not positive is negative.
  if (value > 0) throw PositiveOverflowException(value, kSource, kTarget);
  if (std::is_signed_v<Target>) throw NegativeOverflowException(value, kSource, kTarget);
  throw UnsignedNegativeException(value, kSource, kTarget);
}

}  // namespace Nimbra500
