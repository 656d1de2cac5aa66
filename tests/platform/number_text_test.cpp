/*
 * Checks conversion between numbers and text in both string widths, and the checked integer cast.
 * Most reading goes through one helper, which makes the wide and narrow readers agree on every
 * text before a test looks at the value.
 */
#include "platform/base/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "platform/base/int_cast.h"
#include "support/printers.h"

namespace Nimbra500 {
namespace {

template <class Number>
std::optional<Number> Read(const SWCharString& text) {
  // Both outputs start at 7, so a failed read that still writes to its output is noticed.
  Number wide = 7, narrow = 7;
  const bool read = SWCharStringConv::FromString(text, wide);
  EXPECT_EQ(SAnsiStringConv::FromString(ToSAnsiString(text), narrow), read);
  EXPECT_EQ(wide, read ? narrow : 7);
  return read ? std::optional(wide) : std::nullopt;
}

template <class... Number>
void ExpectLimitsReadBack() {
  const auto expect = []<class T>(T) {
    using Limits = std::numeric_limits<T>;
    // For integer types denorm_min and infinity are both 0, so the same list serves them and adds
    // the zero case.
    for (const T value :
         {Limits::lowest(), Limits::max(), Limits::denorm_min(), Limits::infinity()}) {
      EXPECT_EQ(Read<T>(SWCharStringConv::ToString(value)), value);
    }
  };
  (expect(Number()), ...);
}

TEST(NumberText, EveryTypesLimitsReadBack) {
  ExpectLimitsReadBack<std::int16_t, std::uint16_t, std::int32_t, std::uint32_t, std::int64_t,
                       std::uint64_t, float, double>();
  double nan = 0;
  // NaN is unequal to itself, so it cannot go through the helper's comparison.
  EXPECT_TRUE(NeutralStringToReal(SAnsiStringConv::ToString(std::nan("")), nan) && std::isnan(nan));
}

TEST(NumberText, ReadsIntegersStrictly) {
  // An empty text reads as 0 for integers, whereas the reals below refuse it.
  EXPECT_EQ(Read<std::int16_t>(u""), 0);
  EXPECT_EQ(Read<std::int16_t>(u"+0012"), 12);
  // The long numbers catch wrapping: 18446744073709551616 is 2 to the 64th and would wrap to 0.
  // U+0131 cut down to one byte would be 31 hex, the digit 1.
  for (const char16_t* bad : {u"-", u"+", u"+-1", u" 1", u"1 ", u"1a", u"1.0", u"32768", u"-32769",
                              u"\u0131", u"18446744073709551616", u"184467440737095516160"}) {
    EXPECT_FALSE(Read<std::int16_t>(bad)) << ToSAnsiString(bad).view();
  }
  EXPECT_FALSE(Read<std::uint32_t>(u"-0"));

  std::uint32_t value = 0;
  EXPECT_TRUE(StringConvToInteger("fF", value, 16));
  EXPECT_EQ(SAnsiStringConv::ToString(value, 16), "ff");
  // One minus sign and 64 binary digits, a 1 followed by 63 zeros.
  EXPECT_EQ(SAnsiStringConv::ToString(INT64_MIN, 2).size(), 65u);
}

TEST(NumberText, WritesAndReadsReals) {
  EXPECT_EQ(SAnsiStringConv::ToString(0.1 + 0.2), "0.30000000000000004");
  EXPECT_EQ(SAnsiStringConv::ToString(0.1f, 15), "0.100000001490116");
  EXPECT_EQ(SWCharStringConv::ToString(1234567.0, 6), u"1.23457e+06");
  EXPECT_EQ(Read<double>(u"+1.5E3"), 1500);
  // 1e39 is a valid number but lies above the largest float, about 3.4e38.
  for (const char16_t* bad : {u"", u"+", u"+-1", u"1,5", u"1e", u" 1", u"1e39", u"\u0131"}) {
    EXPECT_FALSE(Read<float>(bad)) << ToSAnsiString(bad).view();
  }
}

TEST(IntCast, ThrowsWhatWentWrong) {
  EXPECT_EQ(int_cast<std::uint32_t>(std::uint64_t{4294967295}), 4294967295u);
  EXPECT_THROW(int_cast<std::int16_t>(-32769), NegativeOverflowException);
  EXPECT_THROW(int_cast<std::uint64_t>(-1), UnsignedNegativeException);
  try {
    int_cast<std::uint32_t>(std::uint64_t{4294967296});
    // Reached only if the cast did not throw.
    ADD_FAILURE();
  } catch (const PositiveOverflowException& error) {
    EXPECT_STREQ(error.what(), "int_cast error: positive overflow");
    EXPECT_EQ(error.GetValue(), 4294967296u);
    EXPECT_STREQ(error.GetSourceType(), "uint64");
    EXPECT_STREQ(error.GetTargetType(), "uint32");
  }
}

}  // namespace
}  // namespace Nimbra500
