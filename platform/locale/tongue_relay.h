#pragma once

#include <list>
#include <set>
#include <string>

#include "platform/base/export.h"

// Chooses among the languages that a text exists in. Any thread may call these.
namespace tongue_relay400 {

// The entity that stands for a text's source language. It is no locale's canonical form.
inline constexpr char SOURCE[] = "SOURCE";

// "en_US" for "EN-us". Empty unless `locale` is a known language, which a script, a region and
// variants may follow.
VEK_API std::string canonicalize(const std::string& locale);

// The entity to use for `wanted`, among those that are both `offered` and `supported`; all are
// canonical. Tries `wanted` and then each of `fallbacks`: the locale itself, its parents ("de_AT",
// "de"), then any locale of the same language and script, its main region first. The last resort is
// SOURCE; empty when that is not offered either.
VEK_API std::string getFallbackForEntity(const std::string& wanted,
                                         const std::list<std::string>& fallbacks,
                                         const std::set<std::string>& offered,
                                         const std::set<std::string>& supported);

}  // namespace tongue_relay400
