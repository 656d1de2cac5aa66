#include "platform/base/url_codec.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "support/printers.h"

namespace Nimbra500 {
namespace {

using namespace std::literals;
using Codec = CNameValuePairs;

TEST(UrlCodec, EscapesAllButLettersDigitsAndUnderscore) {
  SAsciiString out = "3&";
  Codec::URLStrEncodeAppend3(out, u"aZ9_ +&$%\0\u0126\U0001F600"sv);
  EXPECT_EQ(out, "3&aZ9_%20%2B%26%24%25%00%C4%A6%F0%9F%98%80");
  EXPECT_EQ(Codec::URLStrDecode("a+%c4%a6é"), u"a+\u0126é");
  char16_t room[12];
  EXPECT_EQ(Codec::URLStrDecodeInto("a+%c4%a6é", room), u"a+\u0126é"sv);
}

// Long runs of plain characters are copied several at a time, so each unit is tried at every place
// of such a run, units beyond ASCII among them whose low byte is a letter.
TEST(UrlCodec, AUnitInALongPlainRunIsEscapedAsAlone) {
  std::vector<char16_t> units(0x80);
  std::iota(units.begin(), units.end(), u'\0');
  units.insert(units.end(), {u'\u0141', u'\u0161', u'\u0130', u'\u015F', u'\u3030'});
  for (const char16_t unit : units) {
    SAsciiString alone;
    Codec::URLStrEncodeAppend(alone, std::u16string_view(&unit, 1));
    for (std::size_t place = 0; place < 20; ++place) {
      std::u16string text(20, u'k');
      text[place] = unit;
      SAsciiString expected = std::string(place, 'k');
      expected << alone << std::string(19 - place, 'k');
      SAsciiString narrow;
      Codec::URLStrEncodeAppend(narrow, text);
      EXPECT_EQ(narrow, expected) << static_cast<int>(unit) << " at " << place;
      EXPECT_TRUE(Codec::URLStrEncode(text) == ToSWCharString(expected));
    }
  }
}

TEST(UrlCodec, EverySequenceOfUnitsComesBack) {
  SWCharString everyUnit;
  for (char32_t unit = 0; unit <= 0xFFFF; ++unit) everyUnit << static_cast<char16_t>(unit);
  const SWCharString pairAcrossSlices = std::u16string(63, u'€') + u"\U0001F600";

  for (const SWCharString& text : {everyUnit, pairAcrossSlices, SWCharString()}) {
    SAsciiString narrow;
    Codec::URLStrEncodeAppend(narrow, text);
    const SWCharString wide = Codec::URLStrEncode(text);
    EXPECT_TRUE(ToSWCharString(narrow) == wide);

    SWCharString decoded = u"old";
    EXPECT_TRUE(Codec::tryURLStrDecode(narrow, decoded) && decoded == text);
    EXPECT_TRUE(Codec::URLStrDecode(wide) == text);
  }
}

TEST(UrlCodec, MalformedTextFailsOrIsPatched) {
  const std::pair<std::string_view, const char16_t*> cases[] = {
      {"%", u"%"},           {"a%41"sv.substr(0, 3), u"a%4"}, {"%G1%41", u"%G1A"},
      {"%C3", u"\uFFFD"},    {"%E2%82%26", u"\uFFFD\uFFFD&"}, {"%C0%A6", u"\uFFFD\uFFFD"},
      {"\xFFz", u"\uFFFDz"},
  };
  for (const auto& [text, patched] : cases) {
    SWCharString out = u"old";
    EXPECT_FALSE(Codec::tryURLStrDecode(text, out)) << text;
    EXPECT_EQ(out, u"old");
    EXPECT_EQ(Codec::URLStrDecode(text), patched);
    std::vector<char16_t> room(text.size());
    EXPECT_EQ(Codec::URLStrDecodeInto(text, room.data()), WideText(patched));
  }
}

}  // namespace
}  // namespace Nimbra500
