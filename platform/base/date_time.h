#pragma once

#include <compare>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/base/clock.h"
#include "platform/base/export.h"
#include "platform/base/string.h"

namespace Nimbra500 {

// The rules that relate a place's clocks to UTC. Cheap to copy; any thread may use one.
class VEK_API STimeZone {
 public:
  // UTC.
  STimeZone() = default;

  static const STimeZone& TZ_UTC();

  // The host's zone as it was at the first call.
  static const STimeZone& TZ_Local();

  // The zone of a name such as "Europe/Berlin"; nothing for an unknown name.
  static std::optional<STimeZone> FromName(std::u16string_view name);

  // Between a moment and what the zone's clocks show at it, both in milliseconds since 1970. A
  // reading that a change of the clocks skips or repeats is taken as standard time.
  std::int64_t ToWallTime(std::int64_t moment) const;
  std::int64_t FromWallTime(std::int64_t wallTime) const;

 private:
  struct Rules;
  std::shared_ptr<const Rules> m_rules;
};

// A moment, to the millisecond. The default value is "no date": it equals itself, is earlier than
// every moment, and stays "no date" under arithmetic.
class VEK_API SDateTime {
 public:
  constexpr SDateTime() = default;

  // A reading of the clocks of `zone`; no date unless it is a real one in the years 1 to 9999.
  SDateTime(int year, int month, int day, int hour, int minute, int second, const STimeZone& zone);

  static SDateTime GetCurrentDateTime();

  // No date for a moment outside the years 1 to 9999.
  static SDateTime FromUnixMilliseconds(std::int64_t milliseconds);
  std::int64_t ToUnixMilliseconds() const { return m_moment; }

  bool IsValid() const { return m_moment != kNoDate; }

  // `pattern` with these replaced by the reading in `zone`: yyyy, MM, dd, HH, mm, ss, and MMM and
  // ddd for the English short names of month and weekday. No date gives the empty text.
  SWCharString Format(std::u16string_view pattern, const STimeZone& zone) const;

  SDateTime operator+(STimeSpan span) const;

  // Zero when either side is no date.
  STimeSpan operator-(const SDateTime& earlier) const;

  auto operator<=>(const SDateTime&) const = default;

 private:
  static constexpr std::int64_t kNoDate = std::numeric_limits<std::int64_t>::min();

  std::int64_t m_moment = kNoDate;
};

// An automation date counts days since 1899-12-30 on the clocks of some zone. Its fraction is the
// time of day whatever its sign, so -1.25 is 1899-12-29 06:00.

// The automation date that stands for no date.
inline constexpr double kNoAutomationDate = -2147483648.0;

VEK_API double zqcSDateTimeToDATE(const SDateTime& moment, const STimeZone& zone);

// No date for NaN and for a value outside the years 1 to 9999, such as `kNoAutomationDate`.
VEK_API SDateTime zqcDATEToSDateTime(double date, const STimeZone& zone);

}  // namespace Nimbra500
