#include "platform/locale/locale.h"

#include <unicode/locid.h>
#include <unicode/uloc.h>

#include <optional>
#include <string>

namespace Nimbra500 {
namespace {

std::optional<icu::Locale> LocaleOf(std::uint32_t lcid) {
  if (lcid == 0 || lcid == 0x400 || lcid == 0x800) return icu::Locale::getDefault();
  char name[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  uloc_getLocaleForLCID(lcid, name, sizeof name - 1, &status);
  if (U_FAILURE(status)) return std::nullopt;
  return icu::Locale(name);
}

}  // namespace

SWCharString SLocale::LcidToRfc1766(std::uint32_t lcid, bool withRegion) {
  const std::optional<icu::Locale> locale = LocaleOf(lcid);
  if (!locale) return {};
  std::string tag = locale->getLanguage();
  for (const char* subtag : {locale->getScript(), locale->getCountry()}) {
    if (withRegion && *subtag) tag.append("-").append(subtag);
  }
  return SWCharString(std::u16string(tag.begin(), tag.end()));
}

}  // namespace Nimbra500
