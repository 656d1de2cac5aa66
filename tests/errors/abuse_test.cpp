#include "errors/fixture.h"
#include "veklibhelper/zqabuse.h"

namespace Veklibhelper500 {
namespace {

using Abuse = ErrorsTest;
using MessageLists = ErrorsTest;

template <class... Args>
VEK_vek_abuse Thrown(Args... args) {
  try {
    abuse(args...);
  } catch (const VEK_vek_abuse& thrown) {
    EXPECT_EQ(typeid(thrown), typeid(VEK_vek_abuse));
    return thrown;
  }
}

VEK_vek_abuse ThrownWith(const char16_t* text, const char16_t* a, const char16_t* b,
                         const char16_t* c) {
  return Thrown("a.h", std::int16_t{-7}, text, kPair, a, b, c, nullptr);
}

TEST_F(Abuse, WritesTheDetailsAndTakesTheArgumentsBeforeTheFirstNull) {
  const std::pair<VEK_vek_abuse, const char16_t*> cases[] = {
      {ThrownWith(nullptr, nullptr, u"b", u"c"), u"{}\n"},
      {ThrownWith(u"", u"a", nullptr, u"c"), u"{a}\n"},
      {ThrownWith(u"T", u"a", u"b", nullptr), u"{a, b}\n\t...T\n"},
      {ThrownWith(nullptr, u"a", u"b", u"c"), u"{a, b, c}\n"},
  };
  std::uint32_t count = 0;
  for (const auto& [thrown, ending] : cases) {
    EXPECT_EQ(SWCharString(thrown.details.in()),
              SWCharString(u"VEK_Abuse exception -7 at a.h 102 ") + ending);
    EXPECT_EQ(thrown.errCode, -7);
    EXPECT_EQ(thrown.messages[0].msgId().num_strings, count);
    EXPECT_EQ(thrown.messages.length(), ++count);
  }
}

TEST_F(Abuse, TakesAnArrayAWideFileAndASupplement) {
  const char16_t* const args[] = {nullptr, u"b"};
  CORBA_Any extra;
  extra <<= CORBA_Long{5};
  const VEK_vek_abuse thrown = Thrown(u"\xD800", std::int16_t{1}, u"", kPair, args, 2u, &extra);

  EXPECT_EQ(SWCharString(thrown.details.in()), u"VEK_Abuse exception 1 at ? 102 {, b}\n");
  EXPECT_EQ(getVEKExceptionMsg(thrown), u"b after ");
  CORBA_Long copied = 0;
  EXPECT_TRUE(thrown.supplErrInfo >>= copied);
  EXPECT_EQ(copied, 5);
}

TEST_F(MessageLists, AreReadAMessageAtATimeInTheDefaultLocale) {
  GenericClientException::SetExceptionLocale(kGerman);
  const VEK_vek_abuse refusal = Refusal({Id{kPair, 2}, Id{kWrap, 1}, u"%2", u"y", Id{kPlain, 0}});
  std::uint32_t index = 0;
  EXPECT_EQ(buildVEKExceptionMsg(refusal.messages, index), u"y after (%2)");
  EXPECT_EQ(buildVEKExceptionMsg(refusal.messages, index), u"plain");
  EXPECT_EQ(index, 5u);
  EXPECT_EQ(getVEKExceptionMsg(refusal), u"y after (%2)");
  EXPECT_EQ(Mapped(refusal).get_Reason(), u"y after (%2)\nschlicht\n");
  EXPECT_THAT(log.Assertions(), testing::IsEmpty());
}

TEST_F(MessageLists, GiveATextWhenMalformed) {
  const struct {
    std::vector<Entry> entries;
    const char16_t* first;
    const char16_t* reason;
    std::size_t assertions;
  } cases[] = {
      {{}, u"", u"", 1},
      {{u"stray", Id{kPlain, 0}}, u"", u"\nplain\n", 1},
      {{Id{kPair, 32767}, Id{kWrap, 32767}}, u" after ()", u" after ()\n", 1},
      {{Id{kWrap, -1}, Id{kPlain, -32768}}, u"()", u"()\nplain\n", 0},
      {{Id{7, 2}, u"a", Id{kPlain, 0}}, u"Message 7: a, plain", u"Message 7: a, plain\n", 0},
  };
  for (const auto& [entries, first, reason, assertions] : cases) {
    log.Clear();
    const VEK_vek_abuse refusal = Refusal(entries);
    EXPECT_EQ(getVEKExceptionMsg(refusal), first);
    EXPECT_EQ(log.Assertions().size(), assertions);
    EXPECT_EQ(Mapped(refusal).get_Reason(), reason);
  }
}

TEST_F(MessageLists, AnEntryOfNoKindEmptiesItsMessageOrIsDroppedByTheMapper) {
  VEK_vek_abuse refusal = Refusal({Id{kPair, 2}, Id{kWrap, 1}, u"unset below", u"y"});
  refusal.messages[2] = VEK_message_union();
  EXPECT_EQ(getVEKExceptionMsg(refusal), u"y after ");
  EXPECT_EQ(Mapped(refusal).get_messages().size(), 3u);
}

TEST_F(MessageLists, MayBeVeryDeep) {
  constexpr std::size_t kDepth = 200'000;
  Nimbra500::SetTraceThreshold(Nimbra500::kTraceNothing);
  std::vector<Entry> entries(kDepth, Id{kWrap, 1});
  entries.emplace_back(u"x");
  const VEK_vek_abuse refusal = Refusal(entries);

  const std::u16string text = std::u16string(kDepth, u'(') + u'x' + std::u16string(kDepth, u')');
  EXPECT_TRUE(getVEKExceptionMsg(refusal) == text);
  EXPECT_TRUE(Mapped(refusal).get_Reason() == text + u'\n');
}

}  // namespace
}  // namespace Veklibhelper500
