/*
 * Checks how locale names are normalized, how a wanted locale is matched to the ones on offer, and
 * how numeric Windows locale ids become language tags. The cases are tables of input and expected
 * result, and an empty result stands for no answer.
 */
#include "platform/locale/locale.h"

#include <gtest/gtest.h>

#include "platform/locale/tongue_relay.h"
#include "support/printers.h"

namespace tongue_relay400 {
namespace {

// Case and separator are repaired and the old code "iw" becomes "he", but a text that is not
// wholly a locale name gives an empty result, not its valid part.
TEST(Locale, CanonicalForms) {
  const std::pair<std::string, const char*> cases[] = {
      {"EN-us", "en_US"}, {"en_US", "en_US"}, {"zh-hant-tw", "zh_Hant_TW"},
      {"iw", "he"},       {"", ""},           {"SOURCE", ""},
      {"ZQ_NAME", ""},    {"Name", ""},       {"en US", ""},
      {"en-", ""},        {"d\xc3\xa9", ""},  {std::string(5000, 'e'), ""},
  };
  for (const auto& [text, canonical] : cases) EXPECT_EQ(canonicalize(text), canonical) << text;
}

TEST(Locale, FallsBackFromTheLocaleToItsLanguageToTheFallbacksToTheSource) {
  const std::set<std::string> offered = {"de",    "de_CH", "en_GB", "en_US",
                                         "fr_CA", "zh",    "zh_TW", SOURCE};
  const std::pair<const char*, const char*> cases[] = {
      {"de_CH", "de_CH"}, {"de_AT", "de"}, {"en", "en_US"}, {"en_AU", "en_US"}, {"fr", "fr_CA"},
      {"zh_HK", "zh_TW"}, {"zh_SG", "zh"}, {"ja", SOURCE},  {"", SOURCE},
  };
  for (const auto& [wanted, chosen] : cases) {
    EXPECT_EQ(getFallbackForEntity(wanted, {}, offered, offered), chosen) << wanted;
  }
  EXPECT_EQ(getFallbackForEntity("ja", {"ko", "de_AT"}, offered, offered), "de");
  // A choice must be in both sets: "de" is only in the first and the source is missing from the
  // second, so nothing is left.
  EXPECT_EQ(getFallbackForEntity("de", {}, offered, {"en_US"}), "");
}

TEST(Locale, WindowsIdsBecomeLanguageTags) {
  using Nimbra500::SLocale;
  EXPECT_EQ(SLocale::LcidToRfc1766(0x0C07, true), u"de-AT");
  // Without the region flag, the same id yields its language alone.
  EXPECT_EQ(SLocale::LcidToRfc1766(0x0C07, false), u"de");
  EXPECT_EQ(SLocale::LcidToRfc1766(0x03FE, true), u"");
}

}  // namespace
}  // namespace tongue_relay400
