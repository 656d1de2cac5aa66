/*
 * Checks the conversion between automation dates, which are doubles counting days from 1899-12-30,
 * and SDateTime, along with formatting, time zones, invalid dates and the replaceable clock.
 */
#include "platform/base/date_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "support/manual_clock.h"
#include "support/printers.h"

namespace Nimbra500 {
namespace {

const STimeZone& kUtc = STimeZone::TZ_UTC();
constexpr char16_t kPattern[] = u"yyyy-MM-dd HH:mm:ss";

TEST(DateTime, AutomationDatesGoBothWays) {
  // The fraction counts forward from midnight even for negative dates: -1.25 is one day before the
  // start plus a quarter of a day, 06:00 on the 29th. These fractions are exact in binary, so the
  // way back can be compared for equality.
  const std::pair<double, const char16_t*> cases[] = {
      {0, u"1899-12-30 00:00:00"},         {-1.25, u"1899-12-29 06:00:00"},
      {36585.75, u"2000-02-29 18:00:00"},  {-657434, u"0100-01-01 00:00:00"},
      {2958465.5, u"9999-12-31 12:00:00"},
  };
  for (const auto& [date, text] : cases) {
    const SDateTime moment = zqcDATEToSDateTime(date, kUtc);
    EXPECT_EQ(moment.Format(kPattern, kUtc), text);
    EXPECT_EQ(zqcSDateTimeToDATE(moment, kUtc), date);
  }
  // 999 milliseconds have no exact double, so the conversion must round to the nearest millisecond
  // to return the same moment.
  const SDateTime odd = SDateTime(2024, 5, 6, 7, 8, 9, kUtc) + STimeSpan(999);
  EXPECT_EQ(zqcDATEToSDateTime(zqcSDateTimeToDATE(odd, kUtc), kUtc), odd);
  EXPECT_EQ(odd.Format(u"ddd MMM dd HH:mm:ss yyyy\n", kUtc), u"Mon May 06 07:08:09 2024\n");
}

TEST(DateTime, WhatIsNoDateStaysNoDate) {
  // 4e6 lies past the year 9999, 1e300 exceeds any integer type, and NaN fails every ordinary
  // range comparison.
  for (const double date : {kNoAutomationDate, 4e6, 1e300, std::nan("")}) {
    EXPECT_EQ(zqcDATEToSDateTime(date, kUtc), SDateTime()) << date;
  }
  EXPECT_FALSE(SDateTime(2023, 2, 29, 0, 0, 0, kUtc).IsValid());
  // Adding a span to an invalid date must not turn it into a valid one.
  EXPECT_EQ(zqcSDateTimeToDATE(SDateTime() + STimeSpan(1), kUtc), kNoAutomationDate);
  EXPECT_EQ(SDateTime().Format(kPattern, kUtc), u"");
}

TEST(DateTime, ZonesFollowSummerTime) {
  const STimeZone berlin = STimeZone::FromName(u"Europe/Berlin").value();
  EXPECT_EQ(SDateTime(2021, 1, 1, 0, 30, 0, berlin).Format(kPattern, kUtc), u"2020-12-31 23:30:00");
  // Berlin is two hours ahead of UTC in July, so 10:00 becomes noon, the .5; in January it is one
  // hour ahead.
  EXPECT_EQ(zqcSDateTimeToDATE(SDateTime(2021, 7, 1, 10, 0, 0, kUtc), berlin), 44378.5);
  EXPECT_EQ(zqcDATEToSDateTime(44378.5, berlin), SDateTime(2021, 7, 1, 10, 0, 0, kUtc));
  EXPECT_FALSE(STimeZone::FromName(u"Nowhere/Else"));
}

TEST(DateTime, TheCurrentTimeFollowsTheLibrarysClock) {
  EXPECT_LT(std::abs(SDateTime::GetCurrentDateTime().ToUnixMilliseconds() / 1000 - time(nullptr)),
            600);
  // Created only after the comparison with the system's time, since from here on the test moves
  // the library's clock itself.
  test_support::ManualClock clock;
  const SDateTime before = SDateTime::GetCurrentDateTime();
  clock.Advance(3'600'000);
  EXPECT_EQ(SDateTime::GetCurrentDateTime() - before, STimeSpan(3'600'000));
}

}  // namespace
}  // namespace Nimbra500
