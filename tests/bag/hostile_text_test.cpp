// What a peer's text can and cannot do to a bag.

#include <gmock/gmock.h>

#include <random>
#include <sstream>

#include "idl/VEK.h"
#include "platform/base/url_codec.h"
#include "sample_bag.h"
#include "support/watchdog.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;

// Reads the text, uses all of the bag, and expects what it writes to be stable.
void Exercise(const std::string& text, TypeHolder::UrlVersion version) {
  SCOPED_TRACE(text);
  CWireObject bag(version);
  const bool isAccepted = bag.Set(SAsciiString(text));
  bag.TestEncryptedFlag();

  // Once with the nested texts as they came, and once with all of them decoded.
  for (int pass = 0; pass < 2; ++pass) {
    const SAsciiString written = bag.MakeURLA();
    if (isAccepted) {
      ASSERT_EQ(CWireObject(written, version).MakeURLA(), written);
    }
    std::ostringstream listing;
    bag.Dump(listing);
  }
}

std::string Mutate(std::string text, std::mt19937& random) {
  constexpr std::string_view kTelling = "&=,{}%$_.0123zPw-#";
  for (int count = 1 + random() % 3; count > 0 && !text.empty(); --count) {
    const std::size_t at = random() % text.size();
    const char c =
        random() % 4 ? kTelling[random() % kTelling.size()] : static_cast<char>(random());
    switch (random() % 4) {
      case 0:
        text[at] = c;
        break;
      case 1:
        text.insert(at, 1, c);
        break;
      case 2:
        text.erase(at, 1 + random() % 4);
        break;
      default:
        text.insert(at, text.substr(random() % text.size(), 24));
    }
  }
  return text;
}

class HostileText : public testing::TestWithParam<TypeHolder::UrlVersion> {
 protected:
  const std::string m_valid{CWireObject(SampleBag(2), GetParam()).MakeURLA().view()};
  CapturedLog m_log;
};
INSTANTIATE_TEST_SUITE_P(Versions, HostileText, testing::Values(kV1, kV2, kV3));

TEST_P(HostileText, EveryTruncation) {
  test_support::ExpectEndsWithin(test_support::kPatience, [&] {
    for (std::size_t size = 0; size <= m_valid.size() && !HasFailure(); ++size) {
      Exercise(m_valid.substr(0, size), GetParam());
      m_log.Clear();
    }
  });
}

TEST_P(HostileText, Mutations) {
  std::mt19937 random(GetParam());
  test_support::ExpectEndsWithin(test_support::kPatience, [&] {
    for (int round = 0; round < 3000 && !HasFailure(); ++round) {
      Exercise(Mutate(m_valid, random), static_cast<TypeHolder::UrlVersion>(1 + round % 3));
      m_log.Clear();
    }
  });
}

TEST(HandMadeText, KeepsItsUnescapedBytesWhenANestedBagIsPassedOn) {
  using namespace std::string_view_literals;
  for (const std::string_view text : {"3&5={3&3=é,0P},2z"sv, "2:#5#={2:A={2:ZQ_NAME=é,0P},2z},2z"sv,
                                      "3&5={3&3=a\0b,0P&4=1,03},2z"sv}) {
    SCOPED_TRACE(text);
    const auto version = text[0] == '2' ? kV2 : kV3;
    const SAsciiString received(text);
    const std::string expected = Describe(CWireObject(received));
    EXPECT_EQ(Describe(CWireObject(CWireObject(received, version).MakeURLW().c_str())), expected);

    OBVarSeq<VEK_property> records;
    std::size_t size = 0;
    CWireObject(received, version).Get(records, size, CWireObject::ePropAll, false, version);
    EXPECT_EQ(Describe(CWireObject(records)), expected);
  }
}

SAsciiString InBraces(const SAsciiString& text, int levels, const char* opening = "3&5={") {
  SAsciiString wrapped;
  for (int level = 0; level < levels; ++level) wrapped << opening;
  wrapped << text;
  for (int level = 0; level < levels; ++level) wrapped << "},2z";
  return wrapped;
}

SAsciiString InV1Record(const SAsciiString& text) {
  SAsciiString wrapped = "wireob01://ZQ_HIDDEN_OBJECT=";
  CNameValuePairs::URLStrEncodeAppend(wrapped, ToSWCharString(text));
  return wrapped << ",134217728,27";
}

int DepthOf(const CWireObject& bag) {
  return bag.isBagProp(5) ? 1 + DepthOf(bag.GetPropBag(5)) : 0;
}

TEST(DeepText, IsRefusedBeyond256Levels) {
  const CapturedLog log;
  for (const char* opening : {"3&5={", "2:#5#={"}) {
    CWireObject bag;
    EXPECT_FALSE(bag.Set(InBraces("", 100'000, opening)));
    EXPECT_FALSE(bag.Set(InBraces("", 257, opening)));
    EXPECT_TRUE(bag.Set(InBraces("", 256, opening)));
    EXPECT_EQ(DepthOf(bag), 256);
    EXPECT_EQ(bag.MakeURLA(), InBraces("", 256));
  }
}

TEST(DeepText, CannotHideItsLevelsInV1Escapes) {
  const CapturedLog log;
  SAsciiString v1, mixed;
  for (int level = 0; level < 10; ++level) v1 = InV1Record(v1);
  for (int level = 0; level < 5; ++level) mixed = InV1Record(InBraces(mixed, 100));

  EXPECT_EQ(DepthOf(CWireObject(InBraces(v1, 250))), 256);
  EXPECT_EQ(DepthOf(CWireObject(mixed)), 203);
  EXPECT_TRUE(CWireObject().Set(CWireObject(InV1Record(InBraces("", 256))).MakeURLA()));
}

}  // namespace
}  // namespace Veklibhelper500
