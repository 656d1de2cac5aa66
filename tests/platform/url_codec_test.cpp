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

// Reading ahead must not change what a text gives: not what follows it, nor an escape or a
// character of UTF-8 cut off at its end, nor where the readable part ends.
TEST(UrlCodec, DecodingAheadGivesTheSame) {
  const std::string_view texts[] = {
      "Quarterly%20report%2037",
      "%41%42%43%44%45%46%47%48%49%4A%4B%4C",
      "plain and long enough to pass",
      "a%C3%A9b\xC3\xA9"
      "c%E2%82%AC",
      "%G1%4%",
      "abc%2",
      "\xFF%C3",
      "",
      "%",
  };
  const std::string_view after[] = {"", "%41%42", "\xC3\xA9,0P&4=448,03&5=Quarterly%20report"};
  for (const std::string_view text : texts) {
    for (const std::string_view tail : after) {
      for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        const std::string whole = std::string(text) + std::string(tail);
        const NarrowText part(whole.data(), whole.data() + cut);
        std::vector<char16_t> expected(cut + 1);
        const WideText plain = Codec::URLStrDecodeInto(part, expected.data());
        for (std::size_t readable = cut; readable <= whole.size(); ++readable) {
          // Beyond the room that it may use, a guard.
          std::vector<char16_t> room(cut + Codec::kDecodeAhead + 8, u'?');
          const WideText ahead =
              Codec::URLStrDecodeAhead(part, whole.data() + readable, room.data());
          EXPECT_EQ(ahead, plain) << whole << " cut at " << cut << ", readable to " << readable;
          EXPECT_EQ(std::u16string_view(room.data(), room.size()).substr(cut + Codec::kDecodeAhead),
                    u"????????");
        }
      }
    }
  }
}

// Nested V1 text is escaped once for each level around it, in one pass.
TEST(UrlCodec, EscapingSeveralTimesOverIsEscapingAgainAndAgain) {
  for (const std::u16string_view text :
       {u""sv, u"plain_9"sv, u"a&b=c,d%e"sv, u"\0\u00E9\U0001F600"sv, u"\xD800x"sv}) {
    SWCharString expected(text);
    for (int times = 0; times <= 4; ++times) {
      SWCharString out = u"kept";
      Codec::URLStrEncodeAppend(out, text, times);
      EXPECT_EQ(out, SWCharString(u"kept") + expected) << times;
      expected = Codec::URLStrEncode(expected);
    }
  }
}

// The text of a nested bag is read in bytes where that gives what the wide decoder gives.
TEST(UrlCodec, DecodingToAsciiGivesWhatTheWideDecoderGives) {
  for (const std::string_view text :
       {""sv, "a+b"sv, "%26%3D%2C%2525"sv, "100%"sv, "%zz%4"sv, "%00x"sv, "%7f"sv}) {
    SAsciiString out = "left";
    ASSERT_TRUE(Codec::tryURLStrDecodeAscii(text, out)) << text;
    EXPECT_EQ(SWCharString().concatFromAsciiCharacters(out), Codec::URLStrDecode(text)) << text;
  }
  for (const std::string_view text : {"%C3%A9"sv, "a\xC3\xA9"sv, "%80"sv}) {
    SAsciiString out = "left";
    EXPECT_FALSE(Codec::tryURLStrDecodeAscii(text, out)) << text;
    EXPECT_EQ(out, "left");
  }
}

}  // namespace
}  // namespace Nimbra500
