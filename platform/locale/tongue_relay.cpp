#include "platform/locale/tongue_relay.h"

#include <unicode/locid.h>

#include <algorithm>
#include <iterator>
#include <string_view>

namespace tongue_relay400 {
namespace {

using Entities = std::set<std::string>;

// The locale with the script and region that it most likely means: "zh_TW" is "zh_Hant_TW".
icu::Locale Completed(icu::Locale locale) {
  UErrorCode status = U_ZERO_ERROR;
  locale.addLikelySubtags(status);
  return locale;
}

bool SameLanguageAndScript(const icu::Locale& a, const icu::Locale& b) {
  return std::string_view(a.getLanguage()) == b.getLanguage() &&
         std::string_view(a.getScript()) == b.getScript();
}

// The entities that a reader of `wanted` can read.
Entities Readable(const icu::Locale& wanted, const Entities& entities) {
  Entities readable;
  std::ranges::copy_if(entities, std::inserter(readable, readable.end()), [&](const auto& entity) {
    return entity != SOURCE && SameLanguageAndScript(wanted, Completed(entity.c_str()));
  });
  return readable;
}

std::string Parent(const std::string& locale) {
  const std::size_t cut = locale.rfind('_');
  return cut == std::string::npos ? std::string() : locale.substr(0, cut);
}

std::string BestMatch(const std::string& wanted, const Entities& entities) {
  if (wanted.empty()) return {};
  if (entities.contains(wanted)) return wanted;
  const icu::Locale completed = Completed(wanted.c_str());
  const Entities readable = Readable(completed, entities);
  if (readable.empty()) return {};

  for (std::string locale = wanted; !locale.empty(); locale = Parent(locale)) {
    if (readable.contains(locale)) return locale;
    const icu::Locale meant = Completed(locale.c_str());
    const auto synonym = std::ranges::find_if(
        readable, [&](const auto& entity) { return Completed(entity.c_str()) == meant; });
    if (synonym != readable.end()) return *synonym;
  }
  return *readable.begin();
}

}  // namespace

std::string canonicalize(const std::string& locale) {
  std::string tag = locale;
  std::ranges::replace(tag, '_', '-');
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale parsed = icu::Locale::forLanguageTag(tag, status);
  parsed.canonicalize(status);
  if (U_FAILURE(status) || *parsed.getISO3Language() == '\0') return {};
  return parsed.getBaseName();
}

std::string getFallbackForEntity(const std::string& wanted, const std::list<std::string>& fallbacks,
                                 const Entities& offered, const Entities& supported) {
  Entities usable;
  std::ranges::set_intersection(offered, supported, std::inserter(usable, usable.end()));

  std::string chosen = BestMatch(wanted, usable);
  for (const std::string& fallback : fallbacks) {
    if (chosen.empty()) chosen = BestMatch(fallback, usable);
  }
  return chosen.empty() && usable.contains(SOURCE) ? SOURCE : chosen;
}

}  // namespace tongue_relay400
