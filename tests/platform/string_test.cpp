/*
 * Checks the shared string types, wide and narrow, with their conversions, comparison, splitting
 * and the byte buffers. Copies of a string share one memory block until one of them changes, so
 * many tests change one copy and look at the others, some from several threads. Case tables cover
 * malformed UTF-8 and UTF-16, whose treatment differs between operations.
 */
#include "platform/base/string.h"

#include <gmock/gmock.h>

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

#include "platform/base/buffer.h"
#include "platform/base/containers.h"
#include "platform/base/string_helper.h"
#include "support/printers.h"

namespace Nimbra500 {
namespace {

using namespace std::literals;
using testing::ElementsAre;

static_assert(sizeof(SWCharString) == sizeof(void*));
// Constant initialization makes the string usable from constructors of other globals, whatever
// order they run in.
constinit const SWCharString kReadyBeforeAnyConstructor;

TEST(String, NullIsEmptyAndNullsInsideAreText) {
  const char16_t* const null = nullptr;
  EXPECT_EQ(SWCharString(null), kReadyBeforeAnyConstructor);
  EXPECT_TRUE(SWCharString() == null);
  EXPECT_STREQ(SAnsiString().c_str(), "");

  const SWCharString text = u"a\0b"sv;
  EXPECT_NE(text, u"a");
  // This type ends its text at the first NUL, while the string it is built from keeps all three
  // units.
  EXPECT_EQ(SVEKString(text).view(), u"a");
  EXPECT_EQ(text.substr(2), u"b");
  EXPECT_EQ(text.substr(9), u"");
}

TEST(String, CopiesShareUntilOneChanges) {
  SAnsiString original = "shared";
  // With spare room in the block, an append that ignored the sharing would write into it unnoticed
  // by any reallocation.
  original.reserve(100);
  SAnsiString longer = original, shorter = original;
  EXPECT_EQ(longer.data(), original.data());

  longer << '!';
  shorter.truncate(2);
  EXPECT_STREQ(original.c_str(), "shared");
  EXPECT_STREQ(longer.c_str(), "shared!");
  EXPECT_STREQ(shorter.c_str(), "sh");

  const char* const buffer = original.data();
  original << " no more";
  // The other two have moved to blocks of their own, so the original is sole owner again and
  // appends in place.
  EXPECT_EQ(original.data(), buffer);
}

// A text in lent memory is given back once, by its last copy on whichever thread, and never
// changes.
TEST(String, ATextInARoomGoesBackWithItsLastCopy) {
  struct Lender : SWCharString::Home {
    // The callback receives only the base, so it casts back to the lender to count.
    Lender() : Home{[](Home& home) noexcept { ++static_cast<Lender&>(home).givenBack; }} {}
    std::atomic<int> givenBack = 0;
  } lender;
  alignas(void*) std::byte room[SWCharString::RoomFor(4)];

  SWCharString text = SWCharString::InRoom(u"lent", room, lender);
  EXPECT_EQ(text, u"lent");
  SWCharString changed = text, cut = text;
  changed << u'!';
  cut.truncate(2);
  EXPECT_EQ(text, u"lent");
  EXPECT_EQ(changed, u"lent!");
  EXPECT_EQ(cut, u"le");
  SWCharString last = text;
  {
    // The threads are joined at the end of this scope, which also destroys their copies; only
    // "last" then still holds the room.
    std::vector<std::jthread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back([copy = text] { EXPECT_EQ(copy, u"lent"); });
    text.clear();
  }
  EXPECT_EQ(lender.givenBack, 0);
  // The last copy goes on another thread, and the join makes its effect visible to the check
  // below.
  std::jthread([copy = std::move(last)]() mutable { copy.clear(); }).join();
  EXPECT_EQ(lender.givenBack, 1);
  EXPECT_TRUE(SWCharString::InRoom(u"", room, lender).empty());
}

TEST(String, AppendsItself) {
  SAnsiString text = "ab";
  // Source and target are the same block, which may move while growing. Six doublings take 2
  // characters to 128, of which 64 are "a", giving 65 pieces.
  for (int i = 0; i < 6; ++i) text += text;
  EXPECT_EQ(text.size(), 128u);
  EXPECT_EQ(SplitString(text, 'a').size(), 65u);
}

TEST(String, ThreadsChangeTheirOwnCopies) {
  SWCharString shared = u"n";
  shared.reserve(64);
  std::vector<std::jthread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([copy = shared, i] {
      // The plus binds first, so the number is appended to a new string, such as "n=3", whose unit
      // 2 is the digit.
      for (int n = 0; n < 500; ++n) ASSERT_EQ((copy + u'=' << i).getAt(2), u'0' + i);
    });
  }
  shared.clear();
}

TEST(String, StreamsTextsAndNumbers) {
  // Narrow text is read as UTF-8, and here a malformed byte becomes U+FFFD while the rest
  // survives.
  EXPECT_EQ(SWCharString() << u"é" << "ü" << ' ' << INT64_MIN << u' ' << 7u << ' ' << 0.1 << "\xFF",
            u"éü -9223372036854775808 7 0.1\uFFFD");
  EXPECT_EQ(u"<" + SWCharString(u"a") + u"b"s + u'>', u"<ab>");
  // A byte is the character of its number, appended alone or in a text of them.
  EXPECT_EQ(SWCharString() << '\xE9' << '\xFF', u"\u00E9\u00FF");
  EXPECT_EQ(SWCharString().concatFromAsciiCharacters("\xE9\xFF"), u"\u00E9\u00FF");
}

TEST(String, ConvertsWellFormedTextOnly) {
  EXPECT_EQ(ToSWCharString("aé€\U0001F600\0z"sv), u"aé€\U0001F600\0z"sv);
  EXPECT_EQ(ToSAnsiString(u"aé€\U0010FFFF"), "aé€\U0010FFFF");
  // Among these are overlong forms, an encoded surrogate and a value above U+10FFFF. One fault
  // turns the whole text into a single question mark.
  for (const char* bad : {"\x80", "\xC3", "\xC3(", "\xC0\xA6", "\xE0\x80\xA6", "\xED\xA0\x80",
                          "\xF4\x90\x80\x80", "\xF8\x88\x80\x80"}) {
    EXPECT_EQ(ToSWCharString(bad), u"?") << bad;
  }
  for (const char16_t* bad : {u"a\xD800", u"\xD800z", u"\xDC00\xD800"}) {
    EXPECT_EQ(ToSAnsiString(bad), "?");
  }
}

TEST(String, ComparesByUnitOrIgnoringCase) {
  EXPECT_LT(SWCharString(u"Z"), SWCharString(u"a"));
  // By code point the order would be reversed, but the first unit of the pair is D800, which is
  // below FFFF.
  EXPECT_LT(SWCharString(u"\U00010000"), u"\uFFFF");
  // Bytes compare as unsigned: the first byte of "é" is C3, above 7A for "z".
  EXPECT_GT(SAnsiString("é"), "z");

  EXPECT_EQ(CompareNoCase(u"ÉΣς\U00010400i", u"éσσ\U00010428I"), 0);
  // Texts that compare equal must hash alike, or a hashed container would miss them.
  EXPECT_EQ(HashNoCase(u"ÉΣς\U00010400i"), HashNoCase(u"éσσ\U00010428I"));
  EXPECT_NE(HashNoCase(u"ab"), HashNoCase(u"ba"));
  EXPECT_EQ(CompareNoCase("Éa", "éA"), 0);
  EXPECT_GT(CompareNoCase(u"Z", u"a"), 0);
  EXPECT_LT(CompareNoCase(u"a", u"AB"), 0);
  // Malformed bytes must stay distinct and not fold to one replacement.
  EXPECT_NE(CompareNoCase("\xFE", "\xFF"), 0);
}

TEST(String, KeysIgnoreCaseAndKeepTheirFirstSpelling) {
  const ZQSet<SWCharStringCI> names{u"b", u"AA", u"B", SWCharString(u"aa")};
  EXPECT_EQ(SStringHelper::convertSetToString(names), u"AA, b");
  EXPECT_TRUE(names.contains(SWCharString(u"aA")));
  EXPECT_TRUE(*names.begin() == SWCharStringCI(u"aa"));
}

TEST(String, TrimsAndChangesCase) {
  EXPECT_EQ(SWCharString(u" \t a b\r\n").trimmed(), u"a b");
  EXPECT_EQ(SAnsiString("  ").trimmed(), "");
  EXPECT_EQ(SWCharString(u"ÀI\xD800").lowerCased(), u"ài\xD800");
  // The first letter grows from two bytes to three, so the case cannot be changed in place byte
  // for byte.
  EXPECT_EQ(SAnsiString("ɐé\xFF").upperCased(), "ⱯÉ\xFF");
}

TEST(String, SplitsReplacesAndEscapes) {
  EXPECT_THAT(SplitString(u"%a%%b", u'%'), ElementsAre(u"", u"a", u"", u"b"));
  EXPECT_THAT(SplitString("", ','), ElementsAre(""));
  // Unlike SplitString, this treats each listed character as a separator and drops empty pieces.
  EXPECT_THAT(SStrTok(u";a;, b;", u";,"), ElementsAre(u"a", u" b"));

  SWCharString text = u"%a%%";
  // Inserted text is not searched again, or this replacement would never end. An empty pattern
  // changes nothing.
  SStringHelper::replaceSubString(text, u"%", u"%%");
  SStringHelper::replaceSubString(text, u"", u"x");
  EXPECT_EQ(text, u"%%a%%%%");
  EXPECT_EQ(SQueryString::WrapWildCardCharsFromString(u"a_%[b]"), u"a[_][%][[]b]");
}

TEST(Buffer, ACopyKeepsItsBytes) {
  SSimpleBuffer buffer("\0\xFF", 2);
  const SImmutableBuffer copy = buffer;
  buffer = SSimpleBuffer("abc", 3);
  EXPECT_EQ(std::vector(copy.begin(), copy.end()), (std::vector<std::uint8_t>{0, 0xFF}));
  EXPECT_EQ(buffer.size(), 3u);
  EXPECT_EQ(SImmutableBuffer().data(), nullptr);
}

}  // namespace
}  // namespace Nimbra500
