#include <gmock/gmock.h>

#include <thread>
#include <vector>

#include "platform/base/url_codec.h"
#include "sample_bag.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;

constexpr char kV3Text[] = "3&2,03&3=a%20b,8P&5={3&2=7,U3},2z&.1=1.5,07";
constexpr char kV2Text[] =
    "2:ZQ_ID=0,03&ZQ_NAME=a%20b,8P&ZQ_HIDDEN_OBJECT={2:ZQ_ID=7,U3},2z&1=1.5,07";
constexpr char kV1Text[] =
    "wireob01://ZQ_ID=0,0,3&ZQ_NAME=a%20b,536870912,27&"
    "ZQ_HIDDEN_OBJECT=wireob01%3A%2F%2FZQ_ID%3D7%2C%2D2147483648%2C3,134217728,27&1=1%2E5,0,7";

TEST(BagText, EachEncodingIsReadAndWrittenExactly) {
  const std::pair<TypeHolder::UrlVersion, const char*> forms[] = {
      {kV1, kV1Text}, {kV2, kV2Text}, {kV3, kV3Text}};
  const CapturedLog log;
  for (const auto& [version, expected] : forms) {
    EXPECT_EQ(CWireObject(version).MakeURLA(), "");
    for (const auto& source : forms) {
      CWireObject bag(version);
      EXPECT_TRUE(bag.Set(source.second));
      EXPECT_EQ(bag.MakeURLA(), expected);
      EXPECT_EQ(bag.MakeURLW(), ToSWCharString(expected));
    }
  }
  EXPECT_THAT(log.Assertions(), testing::IsEmpty());
}

TEST(BagText, ATreeOfEveryKindSurvivesEachEncoding) {
  const CWireObject sample = SampleBag();
  for (const auto version : {kV1, kV2, kV3}) {
    const SWCharString text = CWireObject(sample, version).MakeURLW();
    EXPECT_EQ(Describe(CWireObject(text, version)), Describe(sample));
    EXPECT_EQ(CWireObject(text.c_str()).MakeURLA(), sample.MakeURLA());
  }
}

// V1 text nests a bag as its escaped text, which each level around it escapes once more.
TEST(BagText, DeepV1TextIsEscapedOnceMoreAtEachLevel) {
  constexpr int kLevels = 12;
  CWireObject tree;
  CWireObject* bag = &tree;
  SAsciiString expected = "wireob01://ZQ_NAME=a%20%26%C3%A9,0,27";
  for (int level = 0; level < kLevels; ++level) {
    bag->SetPropLong(2, level);
    bag = &bag->SetPropBag(5);
  }
  bag->SetPropString(3, u"a &\u00E9");
  for (int level = kLevels - 1; level >= 0; --level) {
    SAsciiString outer = "wireob01://ZQ_ID=";
    outer << level << ",0,3&ZQ_HIDDEN_OBJECT=";
    CNameValuePairs::URLStrEncodeAppend(outer, ToSWCharString(expected));
    expected = outer << ",134217728,27";
  }
  const CWireObject top(tree, kV1);
  EXPECT_EQ(top.MakeURLA(), expected);

  // As read, with the nested levels still text, and with every level read.
  CWireObject read(expected, kV1);
  EXPECT_EQ(read.MakeURLA(), expected);
  const CWireObject* level = &read;
  for (int i = 0; i < kLevels; ++i) level = &level->GetPropBag(5);
  SWCharString innermost;
  EXPECT_TRUE(level->GetPropString(3, innermost));
  EXPECT_EQ(innermost, u"a &\u00E9");
  EXPECT_EQ(read.MakeURLA(), expected);
  // Read into a V3 bag, which reads every level at once, and copied back.
  EXPECT_EQ(CWireObject(CWireObject(expected), kV1).MakeURLA(), expected);
}

// Text that a peer put together may have "%!" in a nested bag's text, which is kept as it came.
TEST(BagText, HandMadeNestedV1TextIsReadAndWrittenAsItCame) {
  SAsciiString text = "wireob01://ZQ_NAME=%!x%2525,0,27";
  for (int level = 0; level < 2; ++level) {
    SAsciiString outer = "wireob01://ZQ_HIDDEN_OBJECT=";
    CNameValuePairs::URLStrEncodeAppend(outer, ToSWCharString(text));
    text = outer << ",134217728,27";
  }
  CWireObject bag(text, kV1);
  EXPECT_EQ(bag.MakeURLA(), text);
  const CWireObject& level1 = bag.GetPropBag(5);
  EXPECT_EQ(bag.MakeURLA(), text);
  SWCharString innermost;
  EXPECT_TRUE(level1.GetPropBag(5).GetPropString(3, innermost));
  EXPECT_EQ(innermost, u"%!x%25");
}

TEST(BagText, FiltersAndDeltasStopAtNestedBags) {
  const CWireObject bag("3&1,03&2,83&3,c3&5={3&1,03&2,83},?z");
  bag.GetPropBag(5);
  EXPECT_EQ(bag.MakeURLA(kDirtyBit, 0), "3&1,03");
  EXPECT_EQ(bag.MakeURLA(0, kDirtyBit | kReadOnlyBit), "3&3,c3");
  EXPECT_EQ(bag.MakeURLA(0, kDateBit), "");
  EXPECT_EQ(bag.MakeURLADelta(kReadOnlyBit, 0), "3&2,03&5={3&1,03&2,83},2z");
  EXPECT_EQ(bag.MakeURLADeltaKeepDirtyFlag(kBagBit, 0), "3&2,83&3,c3");
  EXPECT_EQ(CWireObject(kV1Text, kV1).MakeURLA(kDirtyBit, kDateBit), kV1Text);

  SAsciiString text = "before ";
  CWireObject(bag, kV2).EncodeAndAppendToString(text, ~0u, 0, 0, {1, 3, 5});
  EXPECT_EQ(text, "before 2:ZQ_ID=0,83");
}

TEST(BagText, RecordsTakeTheFormOfTheTextWhateverTheirCells) {
  CWireObject bag("2:ZQ_ID=7,03", kV2);
  bag.MarkPropDeleted(1);
  bag.SetPropString(3, u"x", kDirtyBit);
  bag.SetPropBag(4).SetPropLong(2, 1);
  EXPECT_EQ(bag.MakeURLA(), "2:ZQ_DESCRIPTION=,1P&ZQ_ID=7,03&ZQ_NAME=x,8P&ZQ_TABLE={3&2=1,03},2z");
  for (const auto version : {kV3, TypeHolder::eUrlVersionNone}) {
    bag.SetUrlVersion(version);
    EXPECT_EQ(bag.MakeURLA(), "3&1,1P&2=7,03&3=x,8P&4={3&2=1,03},2z");
  }

  CWireObject old("3&2=1.23456789,87&5={3&2=1,03},?z", kV1);
  EXPECT_EQ(old.MakeURLADelta(), "3&2=1.23456789,07&5={3&2=1,03},2z");
  EXPECT_THAT(old.MakeURLA().c_str(), testing::StartsWith("wireob01://ZQ_ID=1%2E23457,"));
}

TEST(BagText, PropertiesThatHoldAnAnyAreSkipped) {
  const std::tuple<TypeHolder::UrlVersion, const char*, const char*> cases[] = {
      {kV1, "wireob01://", "wireob01://ZQ_ID=7,0,3"},
      {kV2, "", "2:ZQ_ID=7,03"},
      {kV3, "", "3&2=7,03"}};
  for (const auto& [version, alone, withLong] : cases) {
    CWireObject bag(version);
    ASSERT_TRUE(bag.SetPropAny(1, CORBA_Any()));
    EXPECT_EQ(bag.MakeURLA(), alone);
    bag.SetPropLong(2, 7);
    EXPECT_EQ(bag.MakeURLA(), withLong);
  }
}

TEST(BagText, ReadingAddsToTheBag) {
  CWireObject bag("3&3=x,UP&9,03");
  EXPECT_TRUE(bag.Set("3&3=abc,0P&2=7,03"));
  EXPECT_EQ(bag.MakeURLA(), "3&2=7,03&3=abc,0P&9,03");
}

TEST(BagText, ADerivedBagSeesEveryRecord) {
  struct WatchedBag : CWireObject {
    void SetPropW(int id, const TypeHolder::Ptr&) override { ids.push_back(id); }
    std::vector<int> ids;
  } bag;
  EXPECT_TRUE(bag.Set("3&3,03&2,03") && bag.Set("wireob01://ZQ_TABLE=7,0,3"));
  EXPECT_THAT(bag.ids, testing::ElementsAre(3, 2, 4));
  EXPECT_EQ(bag.GetCount(), 0u);
}

// A read makes its cells side by side. Each must live as long as its own references, whichever bag
// or thread holds them, and stay the sole holder's to change.
TEST(BagText, CellsOfAReadLiveAsLongAsTheirReferences) {
  constexpr int kCount = 300;  // more than one block of cells
  CWireObject written;
  for (int id = 1; id <= kCount; ++id) {
    if (id % 3) {
      written.SetPropLong(id, id * 7);
    } else {
      written.SetPropString(id, SWCharString(u"text ") << id);
    }
  }
  written.SetPropString(kCount + 1, u"3&2=7,03", kBagBit);

  std::vector<TypeHolder::ConstPtr> cells;
  {
    CWireObject bag(written.MakeURLA());
    ASSERT_EQ(bag.GetCount(), kCount + 1u);
    TypeHolder::Ptr cell;
    ASSERT_TRUE(bag.GetWriteProp(1, cell));
    EXPECT_EQ(cell.Get(), CellOf(bag, 1).Get());
    ASSERT_TRUE(cell->FromString(u"-1"));
    for (int id = 1; id <= kCount; ++id) cells.push_back(CellOf(bag, id));
  }

  const auto expected = [](int id) {
    if (id == 1) return SWCharString(u"-1");
    return id % 3 ? SWCharString() << id * 7 : SWCharString(u"text ") << id;
  };
  std::vector<std::jthread> threads;
  for (int first = 1; first <= 3; ++first) {
    threads.emplace_back([&, first] {
      for (int id = first; id <= kCount; id += 3) {
        SWCharString text;
        cells[id - 1]->ToString(text);
        EXPECT_EQ(text, expected(id));
        cells[id - 1] = nullptr;
      }
    });
  }
}

TEST(BagText, OddAndMalformedTexts) {
  constexpr char kSeparator[] = "Error: Wrong number of parameters in URL ";
  constexpr char kNoCell[] = "Out of memory or unknown type to create!";
  const struct {
    const char* text;
    bool isAccepted;
    const char* kept;
    const char* assertion;
  } cases[] = {
      {"", false, "", nullptr},
      {"3", true, "", "0:"},
      {"2:", true, "", "state == foundValue"},
      {"3&2=7,03&", true, "3&2=7,03", kSeparator},
      {"3x2=7,03", true, "3&2=7,03", nullptr},
      {"3&1,07&2=,06&3=x,07&4,03", true, "3&1=0,07&2=0,06&4,03", nullptr},
      {"3&2=7,03&3", false, "3&2=7,03", "0:"},
      {"3&2=7", false, "", "1:"},
      {"3&5={3&2", false, "", "5:"},
      {"3&1,03&2=7=8,03", false, "3&1,03", kSeparator},
      {"3&2&3,03", false, "", kSeparator},
      {"3&2,0,3", false, "", kSeparator},
      {"3&2=}{,2z", false, "", kSeparator},
      {"3&{},03", false, "", kSeparator},
      {"3&2,0{},03", false, "", kSeparator},
      {"3&1,00&2=40000,02&3=-7,02", true, "3&3=-7,02", nullptr},
      {"3&1,0@&3,03", true, "3&3,03", "11 type is invalid - TypeHolder::CreateTypeHolder("},
      {"3&3,03&1,00", false, "3&3,03", kNoCell},
      {"3&5={},20&3=$,0P", true, "3&3=%24,0P&5={},2z", nullptr},
      {"x", false, "", "state == foundFlag"},
      {"wireob01://", true, "", "state == foundFlag"},
      {"any prefix!ZQ_ID=7,x,3&", true, "3&2=7,03", kSeparator},
      {"wireob01://ZQ_ID=7,0,3&ZQ_NAME=a,0", false, "3&2=7,03", "state == foundFlag"},
      {"wireob01://ZQ_ID=7,0,3,", false, "", kSeparator},
      {"wireob01://ZQ_ID=7,1,3", true, "3&2=7,03", "(newFlag & BITMASK_KIND) == 0"},
      {"wireob01://ZQ_ID=7,0,9&ZQ_NAME=a,0,27", false, "", "unknown TypeHolder to create!"},
      {"wireob01://ZQ_ID=,0,7", true, "3&2=0,07", nullptr},
      {"wireob01://ZQ_ID=x,0,3", false, "", kNoCell},
      {"wireob01://ZQ_ID=7,0,x", false, "", "SWCharStringConv::FromString( str, value )"},
      {"wireob01://ZQ_ID=,0,4294967295", true, "3&2={},0z", nullptr},
  };
  for (const auto& [text, isAccepted, kept, assertion] : cases) {
    SCOPED_TRACE(text);
    const CapturedLog log;
    CWireObject bag;
    EXPECT_EQ(bag.Set(text), isAccepted);
    EXPECT_EQ(bag.MakeURLA(), kept);
    EXPECT_TRUE(assertion ? log.Asserted(assertion) : log.Assertions().empty());
  }
}

TEST(BagText, NeitherANullNorAWideCharacterIsASeparator) {
  EXPECT_EQ(CWireObject(SAsciiString("3&3=a\0b,0P", 10)).MakeURLA(), "3&3=a%00b,0P");
  EXPECT_EQ(CWireObject(SWCharString(u"3&3=a\u0126b,0P")).MakeURLA(), "3&3=a%3Fb,0P");
  EXPECT_EQ(CWireObject(u"3&3=a\u0126b,0P").MakeURLA(), "3&3=a%C4%A6b,0P");
}

TEST(BagText, FillsTemplates) {
  CWireObject bag("3&2=7,03&3=abc,0P&4=1,43");
  bag.SetPropDateTime(5, SDateTime(2024, 2, 29, 1, 2, 3, STimeZone::TZ_Local()));
  bag.SetPropDateTime(6, SDateTime());
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"%ZQ_ID%-%zq_name%.", u"7-abc."},
      {u"a%X%b", u"a%X%b"},
      {u"50%", u"50%"},
      {u"5% of %ZQ_ID%%", u"5% of 7%"},
      {u"%#5#%", u"2024-02-29-01-02-03"},
      {u"[%#4#%%#6#%]", u"[]"},
      {nullptr, u""},
  };
  for (const auto& [format, filled] : cases) EXPECT_EQ(bag.FormatPropString(format), filled);
}

}  // namespace
}  // namespace Veklibhelper500
