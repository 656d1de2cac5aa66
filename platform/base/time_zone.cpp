/*
 * Converts between UTC moments and a zone's wall-clock times, both in milliseconds, with the
 * offsets that ICU gives. A zone without rules is UTC, and times pass through it unchanged.
 */
#include <unicode/timezone.h>

#include "platform/base/date_time.h"

namespace Nimbra500 {

struct STimeZone::Rules {
  explicit Rules(icu::TimeZone* adopted) : zone(adopted) {}

  std::int64_t OffsetAt(std::int64_t time, bool isWallTime) const {
    std::int32_t standard = 0;
    std::int32_t daylight = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone->getOffset(static_cast<UDate>(time), isWallTime, standard, daylight, status);
    // A standard 3,600,000 plus a daylight 3,600,000 is two hours ahead of UTC.
    return standard + daylight;
  }

  const std::unique_ptr<const icu::TimeZone> zone;
};

const STimeZone& STimeZone::TZ_UTC() {
  static const STimeZone utc;
  return utc;
}

const STimeZone& STimeZone::TZ_Local() {
  // Never destroyed: other statics may use it from their destructors.
  static const STimeZone* const local = [] {
    auto made = std::make_unique<STimeZone>();
    // Without a host zone the rules stay null, so local time is UTC.
    if (icu::TimeZone* host = icu::TimeZone::detectHostTimeZone()) {
      made->m_rules = std::make_shared<Rules>(host);
    }
    return made.release();
  }();
  return *local;
}

std::optional<STimeZone> STimeZone::FromName(std::u16string_view name) {
  const icu::UnicodeString id(name.data(), static_cast<std::int32_t>(name.size()));
  STimeZone named;
  named.m_rules = std::make_shared<Rules>(icu::TimeZone::createTimeZone(id));
  const icu::TimeZone* found = named.m_rules->zone.get();
  // ICU answers an unrecognised name with its unknown zone, not with null, so only this comparison
  // catches it.
  if (!found || *found == icu::TimeZone::getUnknown()) return std::nullopt;
  return named;
}

std::int64_t STimeZone::ToWallTime(std::int64_t moment) const {
  return m_rules ? moment + m_rules->OffsetAt(moment, false) : moment;
}

std::int64_t STimeZone::FromWallTime(std::int64_t wallTime) const {
  // When clocks go back, one wall time names two moments and ICU picks one, so a round trip may
  // not return the original.
  return m_rules ? wallTime - m_rules->OffsetAt(wallTime, true) : wallTime;
}

}  // namespace Nimbra500
