// How deep bags may nest, whichever way they are built, and what the texts of the deepest say.

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <string_view>
#include <thread>
#include <vector>

#include "door_cases.h"
#include "idl/VEK.h"
#include "platform/base/url_codec.h"
#include "prop_bag_fixture.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;
using namespace std::literals;

constexpr int kLimit = 256;
constexpr int kValue = 2, kNested = 5;
constexpr char kTooDeep[] = "nested deeper than 256 levels";

// A bag with `levels` nested bags one inside the other under `kNested`, each with its level
// under `kValue`.
CWireObject Chain(int levels, TypeHolder::UrlVersion version = kV3) {
  CWireObject top;
  CWireObject* bag = &top;
  for (int level = 0; level < levels; ++level) {
    bag->SetPropLong(kValue, level);
    bag = &bag->SetPropBag(kNested);
  }
  bag->SetPropLong(kValue, levels);
  return CWireObject(top, version);
}

// The values along the chain, level by level.
std::vector<int> ValuesOf(const CWireObject& top) {
  std::vector<int> values;
  for (const CWireObject* bag = &top;; bag = &bag->GetPropBag(kNested)) {
    std::int32_t value = -1;
    bag->GetPropLong(kValue, value);
    values.push_back(value);
    if (!bag->isBagProp(kNested)) return values;
  }
}

std::vector<int> Levels(int levels) {
  std::vector<int> values(levels + 1);
  for (int level = 0; level <= levels; ++level) values[level] = level;
  return values;
}

CWireObject& Deepest(CWireObject& top) {
  CWireObject* bag = &top;
  while (bag->isBagProp(kNested)) bag = &bag->SetPropBag(kNested);
  return *bag;
}

// V1 text of `levels` bags nested in the first, by escaping alone.
SAsciiString V1Chain(int levels) {
  SAsciiString text = "wireob01://ZQ_ID=0,0,3";
  for (int level = 0; level < levels; ++level) {
    SAsciiString outer = "wireob01://ZQ_ID=1,0,3&ZQ_HIDDEN_OBJECT=";
    CNameValuePairs::URLStrEncodeAppend(outer, ToSWCharString(text));
    text = outer << ",134217728,27";
  }
  return text;
}

class Nesting : public testing::TestWithParam<TypeHolder::UrlVersion> {};
INSTANTIATE_TEST_SUITE_P(Versions, Nesting, testing::Values(kV1, kV2, kV3));

TEST_P(Nesting, TheDeepestBagIsWrittenAndReadBackWhole) {
  const CWireObject chain = Chain(kLimit, GetParam());
  const SAsciiString text = chain.MakeURLA();
  const CapturedLog log;
  CWireObject read(GetParam());
  EXPECT_TRUE(read.Set(text));
  EXPECT_EQ(ValuesOf(read), Levels(kLimit));
  EXPECT_EQ(read.MakeURLA(), text);
  EXPECT_EQ(ValuesOf(CWireObject(read, kV3)), Levels(kLimit));
  EXPECT_THAT(log.Assertions(), testing::IsEmpty());
}

// Each way of putting a nested bag into the deepest bag of a chain at the limit.
struct Growth {
  const char* name;
  std::function<bool(CWireObject& deepest)> grow;  // False for a refusal.
  std::function<void(CWireObject& deepest)> prepare = [](CWireObject&) {};
};

CWireObject OneNested() { return CWireObject("3&2=9,03&5={3&2=10,03},2z"); }

TypeHolder::Ptr NestedCell() { return TypeHolder::CreateTypeHolder("3&2=10,03", kV3); }

const Growth kGrowths[] = {
    {"SetPropBag",
     [](CWireObject& bag) {
       try {
         bag.SetPropBag(kNested);
         return true;
       } catch (const CWireObject::PropError&) {
         return false;
       }
     }},
    {"SetPropString",
     [](CWireObject& bag) { return bag.SetPropString(kNested, u"", kBagBit) != 0; }},
    {"SetPropURLString",
     [](CWireObject& bag) { return bag.SetPropURLString(kNested, "3&2,03") != 0; }},
    {"SetPropAny",
     [](CWireObject& bag) {
       CORBA_Any any;
       any <<= u"3&2,03";
       return bag.SetPropAny(kNested, any, kBagBit) != 0;
     }},
    {"SetPropVARIANT",
     [](CWireObject& bag) {
       return bag.SetPropVARIANT(kNested, TextVariant(u"3&2,03"), kBagBit) != 0;
     }},
    {"SetPropWireProp",
     [](CWireObject& bag) { return bag.SetPropWireProp(kNested, *NestedCell()) != 0; }},
    {"SetPropW",
     [](CWireObject& bag) {
       bag.SetPropW(kNested, NestedCell());
       return bag.isExistingPropName(kNested) != 0;
     }},
    {"UnsetPropBitBag", [](CWireObject& bag) { return UnsetPropBitBag(bag, kNested, 0); }},
    {"Set of a record",
     [](CWireObject& bag) {
       OBVarSeq<VEK_property> records;
       OneNested().Get(records);
       for (const VEK_property& record : records) {
         if (record.flag & kBagBit) bag.Set(record);
       }
       return bag.isExistingPropName(kNested) != 0;
     }},
    {"Set of text", [](CWireObject& bag) { return bag.Set(SAsciiString("3&5={},2z")); }},
    {"assignment",
     [](CWireObject& bag) {
       bag = OneNested();
       return bag.isExistingPropName(kNested) != 0;
     }},
    {"assignment of another version",
     [](CWireObject& bag) {
       bag = CWireObject(OneNested(), kV1);
       return bag.isExistingPropName(kNested) != 0;
     }},
    {"Append", [](CWireObject& bag) { return bag.Append(OneNested()) != 0; }},
    {"AppendWithoutOverwrite",
     [](CWireObject& bag) {
       ZQSet<int> added;
       return bag.AppendWithoutOverwrite(OneNested(), added) != 0;
     }},
    {"AppendWireObject",
     [](CWireObject& bag) {
       CWireObject::AppendWireObject(bag, OneNested());
       return bag.isExistingPropName(kNested) != 0;
     }},
    {"ApplyDelta",
     [](CWireObject& bag) {
       CWireObject::ApplyDelta(bag, OneNested());
       return bag.isExistingPropName(kNested) != 0;
     }},
    {"CopyProp",
     [](CWireObject& bag) {
       return bag.CopyProp(kNested, MakeRef<CWireObject>(OneNested())) != 0;
     }},
    {"UpdateProp", [](CWireObject& bag) { return bag.UpdateProp(kNested, OneNested()) != 0; }},
    {"UpdateDelta",
     [](CWireObject& bag) {
       const CWireObject before = bag;
       CWireObject::UpdateDelta(OneNested(), bag);
       return bag.IsPropertiesChangedSince(before);
     },
     [](CWireObject& bag) { bag.SetPropLong(kNested, 0); }},
};

TEST(NestingLimit, IsHeldByEveryWayOfGrowing) {
  for (const Growth& growth : kGrowths) {
    SCOPED_TRACE(growth.name);
    CWireObject chain = Chain(kLimit);
    growth.prepare(Deepest(chain));
    const SAsciiString before = chain.MakeURLA();
    const CapturedLog log;
    EXPECT_FALSE(growth.grow(Deepest(chain)));
    EXPECT_EQ(chain.MakeURLA(), before);
    EXPECT_TRUE(log.Asserted(kTooDeep)) << testing::PrintToString(log.Assertions());

    // One level higher, the same step succeeds.
    CWireObject shorter = Chain(kLimit - 1);
    growth.prepare(Deepest(shorter));
    EXPECT_TRUE(growth.grow(Deepest(shorter)));
    EXPECT_EQ(ValuesOf(CWireObject(shorter.MakeURLA())).size(), kLimit + 1u);
  }
}

TEST(NestingLimit, CountsTheLevelsAboveAndBelowWhatIsPutIn) {
  const CapturedLog log;
  const CWireObject half = Chain(kLimit / 2);
  CWireObject chain = Chain(kLimit / 2);
  CWireObject& middle = Deepest(chain);
  EXPECT_FALSE(middle.SetPropBag(kNested).Append(half));
  middle.SetPropBag(kNested) = half;
  EXPECT_TRUE(middle.SetPropBag(kNested).isExistingPropName(kValue) == 0);

  // Copies lie where they are put, so the cells of one that goes higher can go deeper again.
  CWireObject copy(Deepest(chain));
  EXPECT_TRUE(copy.SetPropBag(kNested).Append(half));
  EXPECT_EQ(ValuesOf(copy).size(), kLimit / 2 + 2u);
}

TEST(NestingLimit, HoldsInCopiesOfAnotherVersion) {
  const CapturedLog log;
  const CWireObject chain = Chain(kLimit);
  for (const TypeHolder::UrlVersion version : {kV1, kV2}) {
    CWireObject copy(chain, version);
    EXPECT_THROW(Deepest(copy).SetPropBag(kNested), CWireObject::PropError);
    CWireObject wrapper(version);
    wrapper.SetPropBag(kNested) = copy;
    EXPECT_EQ(wrapper.GetPropBag(kNested).GetCount(), 0u);
  }
}

TEST(NestingLimit, RefusesABagInsideItself) {
  const CapturedLog log;
  CWireObject top("3&2=1,03&5={3&2=2,03},2z");
  const SAsciiString before = top.MakeURLA();
  CWireObject& inner = top.SetPropBag(kNested);
  inner = top;
  EXPECT_FALSE(inner.Append(top));
  CWireObject::ApplyDelta(inner, top);
  EXPECT_EQ(top.MakeURLA(), before);
  EXPECT_EQ(log.Count(CapturedLog::Kind::kAssertion, kTooDeep), 3u);
}

TEST(NestingLimit, HoldsForTheViewsOfTheThreadSafeBag) {
  const CapturedLog log;
  CTopLevelPropWireObjectPtr owner(MakeRef<CPropWireObject>());
  CPropWireObject::Ptr view = owner;
  for (int level = 0; level < kLimit; ++level) view = ViewOf(*view, kNested);
  EXPECT_FALSE(view->AddPropertyBag(kNested));
  EXPECT_FALSE(view->CopyProperty(kNested, MakeRef<CWireObject>(OneNested()), nullptr));
  EXPECT_EQ(view->GetCount(), 0u);
  EXPECT_EQ(ValuesOf(CWireObject(owner->MakeFullURLA())).size(), kLimit + 1u);
}

TEST(NestingLimit, ManyAttemptsToGoDeeperEndWell) {
  const CapturedLog log;
  constexpr int kAttempts = 100'000;
  CWireObject top;
  CWireObject* deepest = &top;
  int levels = 0;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    try {
      deepest = &deepest->SetPropBag(kNested);
      ++levels;
    } catch (const CWireObject::PropError&) {
    }
  }
  EXPECT_EQ(levels, kLimit);

  // Wrapping the chain in one more bag each time.
  CWireObject chain;
  for (int attempt = 0; attempt < kAttempts / 100; ++attempt) {
    CWireObject wrapper;
    wrapper.SetPropBag(kNested) = chain;
    chain = wrapper;
  }
  EXPECT_LE(ValuesOf(chain).size(), kLimit + 1u);
}

TEST(NestingLimit, DeepTextIsRefusedWithItsReason) {
  const CapturedLog log;
  for (const char* opening : {"3&5={", "2:#5#={"}) {
    SAsciiString text;
    for (int level = 0; level <= kLimit; ++level) text << opening;
    for (int level = 0; level <= kLimit; ++level) text << "},2z";
    EXPECT_FALSE(CWireObject().Set(text));
  }
  EXPECT_EQ(log.Count(CapturedLog::Kind::kAssertion, "Wrong number of parameters"), 0u);
  EXPECT_EQ(log.Count(CapturedLog::Kind::kAssertion, kTooDeep), 2u);
}

TEST(NestingLimit, V1TextIsCountedWhenItsLevelsAreRead) {
  CWireObject atLimit(V1Chain(kLimit), kV1);
  EXPECT_EQ(ValuesOf(atLimit).size(), kLimit + 1u);

  const CapturedLog log;
  CWireObject tooDeep(V1Chain(kLimit + 1), kV1);
  EXPECT_EQ(ValuesOf(tooDeep).size(), kLimit + 1u);
  EXPECT_EQ(log.Count(CapturedLog::Kind::kAssertion, kTooDeep), 1u);
}

// Text of another version than the nested bag's own is read where the bag lies.
TEST(NestingLimit, HoldsForTextThatIsReadAtOnce) {
  const CapturedLog log;
  CWireObject chain = Chain(kLimit - 1);
  EXPECT_FALSE(Deepest(chain).SetPropURLString(kNested, Chain(1, kV2).MakeURLA()));
  EXPECT_TRUE(Deepest(chain).SetPropURLString(kNested, Chain(0, kV2).MakeURLA()));
  EXPECT_EQ(ValuesOf(chain).size(), kLimit + 1u);
}

// The setters that take a nested bag's text, with the bag flag, for property 3.
const std::function<int(CWireObject&, const char16_t*)> kTextSetters[] = {
    [](CWireObject& bag, const char16_t* text) { return bag.SetPropString(3, text, kBagBit); },
    [](CWireObject& bag, const char16_t* text) {
      SAsciiString narrow;
      narrow.copyFrom(text);
      return bag.SetPropURLString(3, narrow, kBagBit);
    },
    [](CWireObject& bag, const char16_t* text) {
      CORBA_Any any;
      any <<= text;
      return bag.SetPropAny(3, any, kBagBit);
    },
    [](CWireObject& bag, const char16_t* text) {
      return bag.SetPropVARIANT(3, TextVariant(text), kBagBit);
    },
};

// Text of another version than the bag's is read at once, where the nested bag will lie.
TEST(NestingLimit, HoldsForV1TextThatIsReadAtOnce) {
  const SWCharString tooDeep = ToSWCharString(V1Chain(kLimit));
  const SWCharString fits = ToSWCharString(V1Chain(kLimit - 1));
  for (const char* before : {"", "3&3={3&2=1,03},2z"}) {
    for (int setter = 0; setter < 4; ++setter) {
      if (*before && setter == 2) continue;
      SCOPED_TRACE(testing::Message() << before << " setter " << setter);
      const CapturedLog log;
      CWireObject bag{SAsciiString(before)};
      EXPECT_EQ(kTextSetters[setter](bag, tooDeep.c_str()), 0);
      EXPECT_EQ(bag.MakeURLA(), before);
      EXPECT_TRUE(log.Asserted(kTooDeep));

      EXPECT_EQ(kTextSetters[setter](bag, fits.c_str()), 1);
      EXPECT_EQ(ValuesOf(bag.GetPropBag(3)).size(), size_t{kLimit});
    }
  }

  const CapturedLog log;
  EXPECT_FALSE(CWireObject().Set(V1Chain(kLimit + 1)));
  EXPECT_TRUE(CWireObject().Set(V1Chain(kLimit)));
}

// Balanced text stays text until it is used; V1 text takes braces for plain characters.
TEST(NestedBagText, IsRefusedByEverySetterIfItsBracesDoNotPairUp) {
  const auto& setters = kTextSetters;
  for (const char* before : {"", "3&3={3&2=1,03},2z"}) {
    for (int setter = 0; setter < 4; ++setter) {
      // An any converts to no nested bag that is there already.
      if (*before && setter == 2) continue;
      SCOPED_TRACE(testing::Message() << before << " setter " << setter);
      const auto set = [&](const char16_t* text) {
        CWireObject bag{SAsciiString(before)};
        const int result = setters[setter](bag, text);
        return std::pair(result, bag);
      };

      const CapturedLog log;
      const auto [refused, unchanged] = set(u"3&2=1},03");
      EXPECT_EQ(refused, 0);
      EXPECT_TRUE(log.Asserted("Error: Wrong number of parameters in URL "));
      EXPECT_EQ(unchanged.MakeURLA(), before);

      const auto [balanced, undecoded] = set(u"3&5={3&2=1,03},2z");
      EXPECT_EQ(balanced, 1);
      EXPECT_TRUE(HolderOf(undecoded, 3).isString());
      const auto [v1, decoded] = set(u"wireob01://ZQ_NAME=}{,0,27");
      EXPECT_EQ(v1, 1);
      EXPECT_EQ(TextAt(decoded.GetPropBag(3), 3), u"}{");
    }
  }
}

TEST(NestedBagText, FromAPropertySequenceIsRefusedWhereItWouldBeLost) {
  const CapturedLog log;
  const int id = CWireObject::LookupProperty(u"Nested");
  CWireObject bag;
  bag.SetPropString(id, u"3&2=1,03", kBagBit);
  const SAsciiString before = bag.MakeURLA();
  OBVarSeq<VEK_property> records;
  bag.Get(records);
  records[0].value <<= u"3&2=1},03";
  bag.Set(records[0]);
  EXPECT_EQ(bag.MakeURLA(), before);
  EXPECT_TRUE(log.Asserted("Error: Wrong number of parameters in URL "));

  // Text of another version is read at once, and too deep there.
  SWCharString tooDeep;
  for (int level = 0; level < kLimit; ++level) tooDeep << u"2:#5#={";
  for (int level = 0; level < kLimit; ++level) tooDeep << u"},2z";
  records[0].value <<= tooDeep.c_str();
  bag.Set(records[0]);
  EXPECT_EQ(bag.MakeURLA(), before);
  EXPECT_TRUE(log.Asserted(kTooDeep));

  records[0].value <<= u"3&2=2,03";
  bag.Set(records[0]);
  EXPECT_EQ(TextAt(bag.GetPropBag(id), 2), u"2");
}

// Every way by which text becomes a nested bag, for property 3 (`ZQ_NAME`). Each gives 1 when the
// bag took the text, 0 when it refused it.
struct Door {
  const char* name;
  std::function<int(CWireObject& bag, const SAsciiString& text)> enter;
  bool needsBag = false;  // only changes a nested bag that is there
  bool onlyNew = false;   // only makes a nested bag where there is no property
};

SWCharString Widened(const SAsciiString& text) {
  SWCharString wide;
  for (const unsigned char c : text) wide << static_cast<char16_t>(c);
  return wide;
}

WireObjectHolder& HolderToWrite(CWireObject& bag, int id = 3) {
  TypeHolder::Ptr cell;
  bag.GetWriteProp(id, cell);
  return dynamic_cast<WireObjectHolder&>(*cell);
}

// Whether `change` changed the bag's text.
int Changes(CWireObject& bag, const std::function<void()>& change) {
  const SAsciiString before = bag.MakeURLA();
  change();
  return bag.MakeURLA() != before;
}

VEK_property BagRecord(const SAsciiString& text) {
  VEK_property record;
  record.name = u"ZQ_NAME";
  record.value <<= Widened(text).c_str();
  record.flag = kBagBit;
  return record;
}

const Door kDoors[] = {
    {"SetPropString",
     [](CWireObject& bag, const SAsciiString& text) {
       return bag.SetPropString(3, Widened(text), kBagBit);
     }},
    {"SetPropURLString",
     [](CWireObject& bag, const SAsciiString& text) { return bag.SetPropURLString(3, text); }},
    {"SetPropAny",
     [](CWireObject& bag, const SAsciiString& text) {
       CORBA_Any any;
       any <<= Widened(text).c_str();
       return bag.SetPropAny(3, any, kBagBit);
     },
     false, true},
    {"SetPropVARIANT",
     [](CWireObject& bag, const SAsciiString& text) {
       return bag.SetPropVARIANT(3, TextVariant(Widened(text).c_str()), kBagBit);
     }},
    {"FromVariant",
     [](CWireObject& bag, const SAsciiString& text) {
       return int{HolderToWrite(bag).FromVariant(TextVariant(Widened(text).c_str()))};
     },
     true},
    {"setValue",
     [](CWireObject& bag, const SAsciiString& text) {
       return Changes(bag, [&] { HolderToWrite(bag).setValue(text); });
     },
     true},
    {"SetPropWireProp of a holder made from text",
     [](CWireObject& bag, const SAsciiString& text) {
       return bag.SetPropWireProp(3, *MakeRef<WireObjectHolder>(text));
     }},
    {"SetPropW of a holder made from text",
     [](CWireObject& bag, const SAsciiString& text) {
       return Changes(bag, [&] { bag.SetPropW(3, MakeRef<WireObjectHolder>(text)); });
     }},
    {"Set of a record",
     [](CWireObject& bag, const SAsciiString& text) {
       return Changes(bag, [&] { bag.Set(BagRecord(text)); });
     }},
    {"Set of records",
     [](CWireObject& bag, const SAsciiString& text) {
       OBVarSeq<VEK_property> records;
       records.length(2);
       records[0].name = u"ZQ_ID";
       records[0].value <<= std::int32_t{7};
       records[1] = BagRecord(text);
       return Changes(bag, [&] { bag.Set(records); });
     }},
};

// Expects the records of `bag`, in either version that records carry, to give the same bag.
void ExpectRecordsGiveTheSameBag(const CWireObject& bag) {
  for (const auto version : {kV2, kV3}) {
    OBVarSeq<VEK_property> records;
    std::size_t size = 0;
    bag.Get(records, size, CWireObject::ePropAll, false, version);
    EXPECT_EQ(Describe(CWireObject(records)), Describe(bag));
  }
}

// Expects the nested bag under 3 to hold what a bag of the text's own version reads from it,
// and its records to give the same bag. Both read every level.
void ExpectHoldsWhole(const CWireObject& bag, const SAsciiString& text) {
  CWireObject plain(text.starts_with('w') ? kV1 : text.starts_with('2') ? kV2 : kV3);
  EXPECT_TRUE(plain.Set(text));
  EXPECT_EQ(Describe(bag.GetPropBag(3)), Describe(plain));
  ExpectRecordsGiveTheSameBag(bag);
}

SAsciiString InV3Braces(const SAsciiString& text) {
  SAsciiString record = "3&5={";
  return record << text << "},2z";
}

// The texts that the fuzzer found, which hold a nested V2 bag inside a nested bag, and the one to
// which they were reduced.
constexpr std::string_view kFound[] = {
    "3&2=7,03&3=3%262%3D7%2C083,\x82P&.1=9223372036854775807,0L&021,08&_New+na\x99"
    "e=65535,04&6,1P&7=4294967295,05&5={3&2,13&3=abc,08P&5={203&2=1,03},2z},2z",
    "3&2=7,03&3=3%262%C723\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
    "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
    "D8%03,0P&.1=922967295,05&!={3&2,13&3=ab\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
    "c,08P&5\x00\x00\x00\x00\x00\x00\x00\x00={2&b00://2=1,001},2z},2z"sv,
    "3&\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
    "2=3,0@&.1=\x15"
    "97-,L0&021,08&_New+name=65535,0408&_New+name=65535,04&6,1P&7=429\xab\xab\xab\xab'4967295,&505="
    "{3&3,13&3=abc,08P&5={2&2C1U4&6,1P&7=423&},2z},2z",
    "3&2=7,03&0=3%262%C723D8%03,0P&.1=922967295,0\x00\x00\x00"
    "5&!={3&PPPPPPPPPPPPPP2,13&3=a\xd0\xd0\xd0\xd0\xd0\xd0\xd0\xd0\xff\xd0\xd0\xd0\xd0\xd0\xd0\xd0"
    "\xd0\xd0\xd0\xd0"
    "51.5,47&Inner={2:ZQ_ID=8,U3&1={},AM201:/p1/0=,201},2z},2z"sv,
    "3&\x10\x00\x00\x00\x00\x00\x00\x00\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
    "2=7,.3&3=3%262%3D7%2C083,0P&.1=\x15"
    "973,0P&.1=\x15"
    "97,L0&021,\x9d"
    "0N8_&ew+name=65535,04&6,1P&7=429)967295,05&5={3&2,13&3=abc,08P&5={2&2C1},2z},2z"sv,
    "3&\x10\x00\x00\x00\x00\x00\x00\x00\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
    "2=7,.3&3=3%262%3D7%2C083,0P&.1=\x15"
    "97,L0&021,0N8_&ew+name=65535,04&6,1P&7=4294967295,05&5={3&2,13&3=abc,08P&5={2&2C1,03bcpType},"
    "2z},2z"sv,
    "3&5={3&5={2:x},2z},2z",
};

// Each door takes a nested bag's text only if its reader reads it whole where it lies, every level
// included, and then holds all of it; a refusal leaves the bag as it was.
TEST(NestedBagText, GetsInByEveryDoorOnlyIfItIsReadWhole) {
  struct Case {
    SAsciiString text;
    bool isWhole;
  };
  std::vector<Case> cases = {
      {"3&2=1,03", true},
      {"3&5={3&2=7,03},2z", true},
      {"2:ZQ_ID=7,03", true},
      {"wireob01://ZQ_NAME=}{,0,27", true},
      {InV3Braces(V1Chain(kLimit - 2)), true},
      // A nested record without its flags.
      {"3&5={3&2=1,03}", false},
      // A brace that ends the text before its last record.
      {"3&2=1,03&5={3&2=7,03},2z}&3=x,0P", false},
      // V1 levels inside V3 braces that go one too deep.
      {InV3Braces(V1Chain(kLimit - 1)), false},
  };
  for (const std::string_view found : kFound) cases.push_back({SAsciiString(found), false});
  // Every kind, flag and name that text carries, in each version.
  for (const auto version : {kV1, kV2, kV3}) {
    cases.push_back({CWireObject(SampleBag(2), version).MakeURLA(), true});
  }

  for (const auto& [text, isWhole] : cases) {
    for (const Door& door : kDoors) {
      TryDoor(
          door, text, isWhole, [&](CWireObject& bag) { return door.enter(bag, text); },
          [&](const CWireObject& bag, const CapturedLog& log) {
            ExpectHoldsWhole(bag, text);
            EXPECT_THAT(log.Assertions(), testing::IsEmpty());
          });
    }
  }
}

// Text that its reader refuses, read in one version or in another, gives the same bag: the copy in
// another version reads it as its source does. (The fuzzer's finds hold bytes that the records'
// wide strings cannot carry; these are the nested bags that it found them by.)
TEST(NestedBagText, GivesTheSameBagThroughItsRecordsAsThroughItsText) {
  const CapturedLog log;
  for (const char* text : {
           "3&5={3&5={2:x},2z},2z",
           "3&2=7,03&5={3&2,13&3=abc,08P&5={2&2C1},2z},2z",
           "3&5={3&3,13&5={2&2C1U4&6,1P&7=423&},2z},2z",
           "3&5={3&5={2:ZQ_ID=8,U3&1={},AM201:/p1/0=,201},2z},2z",
       }) {
    SCOPED_TRACE(text);
    ExpectRecordsGiveTheSameBag(CWireObject(SAsciiString(text)));
  }
}

// A nested bag's own setters count the levels where it lies.
TEST(NestedBagText, IsCheckedWhereItsCellLies) {
  CWireObject chain = Chain(kLimit / 2);
  CWireObject& deepest = Deepest(chain);
  deepest.SetPropURLString(kNested, "3&2=1,03");
  const SAsciiString before = chain.MakeURLA();
  WireObjectHolder& holder = HolderToWrite(deepest, kNested);
  const CapturedLog log;
  holder.setValue(Chain(kLimit / 2).MakeURLA());
  EXPECT_EQ(chain.MakeURLA(), before);
  EXPECT_TRUE(log.Asserted(kTooDeep));

  holder.setValue(Chain(kLimit / 2 - 1).MakeURLA());
  EXPECT_EQ(ValuesOf(CWireObject(chain.MakeURLA())).size(), kLimit + 1u);
}

// A holder that refused what it was made from never takes the place of a cell.
TEST(NestedBagText, ARefusedHolderChangesNoBag) {
  const CapturedLog log;
  CWireObject bag("3&2=9,03&5={3&2=1,03},2z");
  const SAsciiString before = bag.MakeURLA();
  const auto tooDeep = MakeRef<WireObjectHolder>(Chain(kLimit));
  bag.SetPropW(kNested, tooDeep);
  EXPECT_EQ(bag.SetPropWireProp(kNested, *tooDeep), 0);
  bag.SetPropW(kValue, TypeHolder::CreateTypeHolder(*tooDeep, kV3));
  EXPECT_EQ(bag.MakeURLA(), before);
}

// A copy shares its cells, and places them as deep as it lies while it does; once it is gone, the
// cells lie where the bag that still holds them does, decoded or not.
TEST(NestingLimit, LetsASharedCellComeBackUpOnceTheDeeperCopyIsGone) {
  for (const bool isDecoded : {false, true}) {
    SCOPED_TRACE(isDecoded);
    const CapturedLog log;
    CWireObject original("3&2=1,03&5={3&2=2,03},2z");
    if (isDecoded) original.GetPropBag(kNested);
    {
      const CWireObject copy = original;
      CWireObject chain = Chain(200);
      Deepest(chain).SetPropBag(kNested) = copy;
      EXPECT_EQ(ValuesOf(chain).size(), 203u);
    }
    original.SetPropBag(kNested).SetPropBag(kNested) = Chain(100);
    EXPECT_EQ(ValuesOf(original).size(), 103u);
    EXPECT_THAT(log.Assertions(), testing::IsEmpty());
  }
}

// A nested bag that another cell shares lies as deep as that cell puts it while it does; once that
// cell is gone, the bag lies where its own cell does.
TEST(NestingLimit, LetsASharedBagComeBackUpOnceTheDeeperCellIsGone) {
  const CapturedLog log;
  CWireObject original("3&2=1,03&5={3&2=2,03},2z");
  {
    const auto other = MakeRef<WireObjectHolder>();
    other->setValueShared(Retain(&original.SetPropBag(kNested)));
    CWireObject chain = Chain(200);
    Deepest(chain).SetPropW(kNested, other);
    EXPECT_EQ(ValuesOf(chain).size(), 202u);
  }
  original.SetPropBag(kNested).SetPropBag(kNested) = Chain(100);
  EXPECT_EQ(ValuesOf(original).size(), 103u);
  EXPECT_THAT(log.Assertions(), testing::IsEmpty());
}

// A cell that copies share lies at each copy's own depth: a copy placed too deep is refused, and
// the original reads all of its levels wherever the copies went. The text of property 1 hides one
// level in a record without braces.
struct SharedCellPlacement {
  const char* name;
  int above;  // The levels above the bag that is given the original's property.
  std::function<bool(CWireObject& deepest, const CWireObject& original)> place;
};

const SharedCellPlacement kSharedCellPlacements[] = {
    {"Set", 254,
     [](CWireObject& bag, const CWireObject& original) {
       bag.Set(original);
       return bag.isExistingPropName(1) != 0;
     }},
    {"assignment", 254,
     [](CWireObject& bag, const CWireObject& original) {
       bag = original;
       return bag.isExistingPropName(1) != 0;
     }},
    {"SetPropBag and assignment", 253,
     [](CWireObject& bag, const CWireObject& original) {
       bag.SetPropBag(kNested) = original;
       return bag.GetPropBag(kNested).isExistingPropName(1) != 0;
     }},
    {"SetPropWireProp", 254,
     [](CWireObject& bag, const CWireObject& original) {
       TypeHolder::ConstPtr cell;
       original.GetPropW(1, cell);
       return bag.SetPropWireProp(1, *cell) != 0;
     }},
};

TEST(SharedCells, LieAtTheDepthOfEachCopyCountingRecordsWithoutBraces) {
  for (const SharedCellPlacement& placement : kSharedCellPlacements) {
    for (const int above : {placement.above, placement.above - 1}) {
      SCOPED_TRACE(testing::Message() << placement.name << " below " << above);
      const CapturedLog log;
      CWireObject original;
      ASSERT_TRUE(original.SetPropURLString(1, "3&1={3&5,2z},2z", kBagBit));
      original.GetPropBag(1);

      CWireObject chain = Chain(above);
      const bool fits = above < placement.above;
      EXPECT_EQ(placement.place(Deepest(chain), original), fits);
      EXPECT_EQ(chain.MakeURLA().contains("3&5,2z"), fits);
      if (!fits) {
        EXPECT_TRUE(log.Asserted(kTooDeep));
      }
      EXPECT_TRUE(original.GetPropBag(1).GetPropBag(1).isBagProp(5));
    }
  }
}

// The write clones the shared cell, and gives the clone's bag, which lives on in the bag written.
TEST(SharedCells, AWriteThroughASharedCellGivesTheBagOfItsOwnCell) {
  const CapturedLog log;
  const int hidden = CWireObject::LookupProperty(u"ZQ_HIDDEN_OBJECT");
  CWireObject top(V1Chain(300), kV1);
  const CWireObject copy = top.GetPropBag(hidden);
  const SAsciiString copied = copy.MakeURLA();

  CWireObject* written = nullptr;
  try {
    written = &top.SetPropBag(hidden).SetPropBag(hidden);
  } catch (const CWireObject::PropError&) {
  }
  ASSERT_NE(written, nullptr);
  written->SetPropLong(kValue, 7);
  EXPECT_TRUE(written->isBagProp(hidden));
  std::int32_t value = 0;
  EXPECT_TRUE(top.GetPropBag(hidden).GetPropBag(hidden).GetPropLong(kValue, value));
  EXPECT_EQ(value, 7);
  EXPECT_EQ(copy.MakeURLA(), copied);
}

// Three threads use copies of one bag, whose nested bag is text of 200 levels: two place copies
// where they would lie too deep, the third reads the bag. Each must see what it would see alone.
TEST(SharedCells, CopiesOnSeveralThreadsEachLieWhereTheyArePut) {
  constexpr int kRounds = 20, kDeepAttempts = 5;
  const CapturedLog log;
  const SAsciiString text = Chain(200).MakeURLA();
  CWireObject deepChain = Chain(230), shallowChain = Chain(100);
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    const CWireObject shared(text);
    std::size_t deepLevels = 0, shallowLevels = 0, readLevels = 0;
    std::thread deep([&] {
      for (int attempt = 0; attempt < kDeepAttempts; ++attempt) {
        CWireObject chain = deepChain;
        Deepest(chain).SetPropBag(kNested) = shared;
        deepLevels = std::max(deepLevels, ValuesOf(chain).size());
      }
    });
    std::thread shallow([&] {
      CWireObject chain = shallowChain;
      Deepest(chain).SetPropBag(kNested) = shared;
      shallowLevels = ValuesOf(chain).size();
    });
    std::thread reader([&] { readLevels = ValuesOf(shared).size(); });
    deep.join();
    shallow.join();
    reader.join();
    // The refused copies leave an empty bag below each chain.
    EXPECT_EQ(deepLevels, 232u);
    EXPECT_EQ(shallowLevels, 102u);
    EXPECT_EQ(readLevels, 201u);
    if (HasFailure()) break;
  }
}

// Each level holds the one below it twice: counting its height walks each bag once, not each path.
TEST(SharedCells, AreCountedOnceHoweverManyCellsHoldThem) {
  constexpr int kLevels = 100;
  TypeHolder::Ptr cell = NestedCell();
  for (int level = 0; level < kLevels; ++level) {
    CWireObject bag;
    bag.SetPropW(1, cell);
    bag.SetPropW(2, cell);
    cell = MakeRef<WireObjectHolder>(bag);
  }
  constexpr int kShared = 7;
  CWireObject fits = Chain(kLimit - kLevels - 1);
  Deepest(fits).SetPropW(kShared, cell);
  EXPECT_TRUE(Deepest(fits).isExistingPropName(kShared));

  const CapturedLog log;
  CWireObject tooDeep = Chain(kLimit - kLevels);
  Deepest(tooDeep).SetPropW(kShared, cell);
  EXPECT_FALSE(Deepest(tooDeep).isExistingPropName(kShared));
  EXPECT_TRUE(log.Asserted(kTooDeep));
}

// A merge or a refresh walks the nested bags of its target before it writes: each will lie one
// level below the bag that holds it, whatever level its cell's text was read at.
struct NestedMerge {
  const char* name;
  std::function<void(const CWireObject& source, CWireObject& target)> merge;
};

const NestedMerge kNestedMerges[] = {
    {"AppendWireObject",
     [](const CWireObject& source, CWireObject& target) {
       CWireObject::AppendWireObject(target, source);
     }},
    {"ApplyDelta", [](const CWireObject& source,
                      CWireObject& target) { CWireObject::ApplyDelta(target, source); }},
    {"MergeObjectTo",
     [](const CWireObject& source, CWireObject& target) {
       ZQSet<int> refused;
       source.MergeObjectTo(&target, {}, false, true, 0, refused, false);
     }},
    {"UpdateDelta", [](const CWireObject& source,
                       CWireObject& target) { CWireObject::UpdateDelta(source, target); }},
};

TEST(NestedMerges, EnterANestedBagAtItsOwnLevel) {
  for (const NestedMerge& merge : kNestedMerges) {
    SCOPED_TRACE(merge.name);
    const CapturedLog log;
    // A setter keeps the text as tall as it is; the bag lies at level 1 all the same.
    CWireObject target;
    ASSERT_TRUE(target.SetPropURLString(kNested, "3&6={3&7,03},2z", kBagBit));
    const CWireObject source("3&5={3&6={3&7={3&2=2,03},2z},2z},2z");
    merge.merge(source, target);
    EXPECT_EQ(target.MakeURLA(), "3&5={3&6={3&7={3&2=2,03},2z},2z},2z");
    EXPECT_FALSE(log.Asserted(kTooDeep));
  }
}

TEST(NestedMerges, ThatWouldGoTooDeepChangeNothing) {
  for (const NestedMerge& merge : kNestedMerges) {
    SCOPED_TRACE(merge.name);
    // The cell under 5 was read at level 0 and is shared where it lies at 200.
    const CWireObject shallow("3&5={3&2=1,03&6,03},2z");
    CWireObject chain = Chain(200);
    CWireObject& bottom = Deepest(chain);
    bottom = shallow;
    CWireObject source;
    source.SetPropBag(kNested).SetPropLong(kValue, 9);
    source.SetPropBag(kNested).SetPropBag(6) = Chain(100);
    const SAsciiString before = chain.MakeURLA();

    const CapturedLog log;
    merge.merge(source, bottom);
    EXPECT_EQ(chain.MakeURLA(), before);
    EXPECT_TRUE(log.Asserted(kTooDeep));
  }
}

}  // namespace
}  // namespace Veklibhelper500
