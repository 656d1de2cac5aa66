/*
 * Looks up texts in bags whose property names are locales, and pins down which property wins, when
 * SOURCE steps in and when a failed lookup leaves the caller's text alone.
 */
#include "veklibhelper/localized_string.h"

#include <gmock/gmock.h>

#include "sample_bag.h"
#include "veklibhelper/property_ids.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;

TEST(LocalizedString, ComesFromTheClosestLocaleOrTheSource) {
  CWireObject bag;
  // "en-us" is no fixed name, so its id is above that of "EN_US", and it wins.
  for (const char16_t* name : {u"de", u"fr_CA", u"en-us", u"EN_US", u"ZQ_NAME", u"SOURCE"}) {
    bag.SetPropString(name, name);
  }
  // The marker still counts as a match: "it" gives true with an empty text, not the text of
  // SOURCE.
  bag.MarkPropDeleted(u"it");

  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"DE-at", u"de"}, {u"fr-ca", u"fr_CA"},    {u"en_US", u"en-us"}, {u"it", u""},
      {u"", u"SOURCE"},  {u"ZQ_NAME", u"SOURCE"}, {u"ja", u"SOURCE"},
  };
  for (const auto& [locale, expected] : cases) {
    SWCharString text = u"unset";
    EXPECT_TRUE(GetLocalizedString(bag, locale, text));
    EXPECT_EQ(text, expected);
  }

  SWCharString text;
  EXPECT_TRUE(GetLocalizedString(bag, 0x0C07, text));
  EXPECT_EQ(text, u"de");
  // The bag has neither "ja" nor a plain "fr", so the second locale settles for "fr_CA".
  EXPECT_EQ(FindLocaleInBag(bag, u"ja", u"fr"), PropId::FR_CA);
}

TEST(LocalizedString, IsMissingWithoutALocaleThatCanBeRead) {
  CWireObject bag("3&3=a,0P");
  EXPECT_EQ(FindLocaleInBag(bag, u"de"), 0);
  EXPECT_EQ(FindLocaleInBag(bag, u"de", u"", true), PropId::SOURCE);

  const CapturedLog log;
  bag.SetPropLong(u"de", 1, kDateBit);
  SWCharString text = u"unset";
  EXPECT_FALSE(GetLocalizedString(bag, u"ja", text));
  // With no locale and no SOURCE nothing is read, hence no assertion; "de" is found, but its date
  // cannot be read as a string.
  EXPECT_FALSE(log.Asserted("GetPropString"));
  EXPECT_FALSE(GetLocalizedString(bag, u"de", text));
  EXPECT_TRUE(log.Asserted("GetPropString"));
  EXPECT_EQ(text, u"unset");
}

}  // namespace
}  // namespace Veklibhelper500
