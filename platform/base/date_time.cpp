/*
 * Converts between moments, kept as UTC milliseconds since 1970, and clock readings, text and
 * automation dates. On the way out, a moment becomes wall time through the zone and is then split
 * at midnight; on the way in, a wall time is built first and the zone turns it into a moment. Sums
 * and automation dates end in FromUnixMilliseconds, whose range check turns a result out of range
 * into no date.
 */
#include "platform/base/date_time.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

namespace Nimbra500 {
namespace {

namespace chrono = std::chrono;

constexpr std::int64_t kDay = 86'400'000;

// Milliseconds from 1970 to the start of the day, negative before 1970: 1970-01-02 gives
// 86,400,000.
constexpr std::int64_t StartOf(chrono::year_month_day date) {
  return chrono::sys_days(date).time_since_epoch().count() * kDay;
}

constexpr std::int64_t kAutomationEpoch = StartOf(chrono::year(1899) / 12 / 30);

// A day's margin at each end lets every zone's clocks reach the first and the last day.
constexpr std::int64_t kFirstMoment = StartOf(chrono::year(1) / 1 / 1) - kDay;
constexpr std::int64_t kLastMoment = StartOf(chrono::year(10000) / 1 / 1) + kDay;

bool Between(int value, int first, int last) { return value >= first && value <= last; }

struct DayAndTime {
  chrono::sys_days day;
  chrono::milliseconds time;
};

// The floor rounds towards the past, so the time of day is never negative: -1 gives 1969-12-31 and
// 23:59:59.999, where truncation would give 1970-01-01 and -1 ms.
DayAndTime SplitAtMidnight(std::int64_t milliseconds) {
  const chrono::sys_time<chrono::milliseconds> point{chrono::milliseconds(milliseconds)};
  const chrono::sys_days day = chrono::floor<chrono::days>(point);
  return {day, point - day};
}

// The minimum keeps the unsigned subtraction from wrapping when the number is wider than the
// field: 5 in width 2 gives "05", and 10000 in width 4 stays whole.
std::string Padded(std::int64_t number, std::size_t width) {
  const std::string digits = std::to_string(number);
  return std::string(width - std::min(width, digits.size()), '0') + digits;
}

std::string ShortName(std::string_view names, unsigned position) {
  return std::string(names.substr(position * 3, 3));
}

}  // namespace

SDateTime::SDateTime(int year, int month, int day, int hour, int minute, int second,
                     const STimeZone& zone) {
  // An early return leaves the moment at its default, no date. These checks bound each part alone;
  // date.ok() then refuses days such as 30 February.
  if (!Between(year, 1, 9999) || !Between(month, 1, 12) || !Between(day, 1, 31)) return;
  if (!Between(hour, 0, 23) || !Between(minute, 0, 59) || !Between(second, 0, 59)) return;
  const chrono::year_month_day date = chrono::year(year) / month / day;
  if (date.ok()) {
    m_moment = zone.FromWallTime(StartOf(date) + ((hour * 60 + minute) * 60 + second) * 1000);
  }
}

SDateTime SDateTime::GetCurrentDateTime() { return FromUnixMilliseconds(CalendarMilliseconds()); }

SDateTime SDateTime::FromUnixMilliseconds(std::int64_t milliseconds) {
  SDateTime moment;
  // The value for no date lies below the range too, so it passes through as no date.
  if (milliseconds >= kFirstMoment && milliseconds <= kLastMoment) moment.m_moment = milliseconds;
  return moment;
}

SWCharString SDateTime::Format(std::u16string_view pattern, const STimeZone& zone) const {
  if (!IsValid()) return {};
  const auto [day, sinceMidnight] = SplitAtMidnight(zone.ToWallTime(m_moment));
  const chrono::year_month_day date(day);
  const chrono::hh_mm_ss time(sinceMidnight);
  const unsigned month = static_cast<unsigned>(date.month());

  // A field stands before any shorter one that it starts with.
  const std::pair<std::u16string_view, std::string> fields[] = {
      {u"yyyy", Padded(static_cast<int>(date.year()), 4)},
      {u"MMM", ShortName("JanFebMarAprMayJunJulAugSepOctNovDec", month - 1)},
      {u"MM", Padded(month, 2)},
      {u"ddd", ShortName("SunMonTueWedThuFriSat", chrono::weekday(day).c_encoding())},
      {u"dd", Padded(static_cast<unsigned>(date.day()), 2)},
      {u"HH", Padded(time.hours().count(), 2)},
      {u"mm", Padded(time.minutes().count(), 2)},
      {u"ss", Padded(time.seconds().count(), 2)},
  };

  std::u16string text;
  while (!pattern.empty()) {
    const auto field = std::ranges::find_if(
        fields, [&](const auto& candidate) { return pattern.starts_with(candidate.first); });
    // A unit that starts no field is copied as it stands. In March, "MMMM" gives "MarM" and "d/MM"
    // gives "d/03".
    if (field == std::end(fields)) {
      text += pattern.front();
      pattern.remove_prefix(1);
    } else {
      text.append(field->second.begin(), field->second.end());
      pattern.remove_prefix(field->first.size());
    }
  }
  return SWCharString(text);
}

SDateTime SDateTime::operator+(STimeSpan span) const {
  // The test must come before the sum: a large span added to the value for no date could reach a
  // real moment.
  return IsValid() ? FromUnixMilliseconds(m_moment + span.GetTotalMilliseconds()) : SDateTime();
}

STimeSpan SDateTime::operator-(const SDateTime& earlier) const {
  return STimeSpan(IsValid() && earlier.IsValid() ? m_moment - earlier.m_moment : 0);
}

double zqcSDateTimeToDATE(const SDateTime& moment, const STimeZone& zone) {
  if (!moment.IsValid()) return kNoAutomationDate;
  // The epoch is itself a midnight, so subtracting it renumbers the days and leaves the time of
  // day unchanged.
  const auto [day, time] =
      SplitAtMidnight(zone.ToWallTime(moment.ToUnixMilliseconds()) - kAutomationEpoch);
  const auto days = static_cast<double>(day.time_since_epoch().count());
  const double fraction = static_cast<double>(time.count()) / kDay;
  // The fraction must move away from zero on negative days: 1899-12-29 06:00 is day -1 and 0.25,
  // which gives -1.25 and not -0.75.
  return days < 0 ? days - fraction : days + fraction;
}

SDateTime zqcDATEToSDateTime(double date, const STimeZone& zone) {
  // Far beyond the year 9999, and small enough for the sums below.
  constexpr double kLimit = 1e7;
  // Every comparison with NaN is false, so the negated form refuses NaN along with large values.
  if (!(std::abs(date) < kLimit)) return {};
  double days = 0;
  // modf gives both parts the sign of the date, so -1.25 yields day -1 and, after abs, 0.25 or
  // 06:00.
  const double fraction = std::abs(std::modf(date, &days));
  const std::int64_t wallTime =
      kAutomationEpoch + static_cast<std::int64_t>(days) * kDay + std::llround(fraction * kDay);
  return SDateTime::FromUnixMilliseconds(zone.FromWallTime(wallTime));
}

}  // namespace Nimbra500
