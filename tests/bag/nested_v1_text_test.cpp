#include "veklibhelper/bag/nested_v1_text.h"

#include <gtest/gtest.h>

#include "platform/base/url_codec.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;
using namespace std::literals;

// What the reader made of a nested bag's text before it was kept in short.
SAsciiString Unescaped(NarrowText text) {
  return SAsciiString().concatFromAsciiCharacters(CNameValuePairs::URLStrDecode(text));
}

// Each level's text in short stands for what decoding the level above gives, down to the text that
// the short form cannot hold.
TEST(NestedV1Text, InShortStandsForEachLevelDecoded) {
  SWCharString deep = u"a&b=c,d%e!f";
  for (int level = 0; level < 8; ++level) deep = CNameValuePairs::URLStrEncode(deep);
  const SAsciiString deepText = SAsciiString().concatFromAsciiCharacters(deep);

  const struct {
    std::string_view escaped;
    int levels;  // that can be held in short
  } cases[] = {
      {deepText, 8},
      {"wireob01%3A%2F%2FZQ_ID%3D7%2C0%2C3", 8},
      {"%2525%32%35x", 8},  // escaped digits that join a run
      {"100%25%zz%2", 8},   // a "%" that starts no escape
      {"%2525!%21", 1},     // the second level would read "%!" as a run
      {"x%C3%A9", 0},       // not ASCII
      {"", 8},
  };
  for (const auto& [escaped, levels] : cases) {
    SCOPED_TRACE(escaped);
    SAsciiString plain = escaped, inShort = escaped;
    for (int level = 0; level < 8; ++level) {
      SAsciiString next = "untouched";
      const bool isHeld = UnescapeNestedV1Text(inShort, level > 0, next);
      EXPECT_EQ(isHeld, level < levels) << level;
      if (!isHeld) {
        EXPECT_EQ(next, "untouched");
        break;
      }
      plain = Unescaped(plain);
      EXPECT_EQ(ExpandNestedV1Text(next), plain) << level;
      EXPECT_LE(next.size(), inShort.size()) << level;
      inShort = next;
    }
  }
}

TEST(NestedV1Text, ARunTakesRoomForItsCountOnly) {
  SWCharString text = u"&";
  for (int level = 0; level < 200; ++level) text = CNameValuePairs::URLStrEncode(text);
  SAsciiString inShort;
  ASSERT_TRUE(UnescapeNestedV1Text(SAsciiString().concatFromAsciiCharacters(text), false, inShort));
  EXPECT_EQ(inShort, "%!198!26");
  EXPECT_FALSE(HasShortRuns("%2526"));
}

}  // namespace
}  // namespace Veklibhelper500
