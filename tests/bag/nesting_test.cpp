// How deep bags may nest, whichever way they are built, and what the texts of the deepest say.

#include <gmock/gmock.h>

#include <functional>
#include <vector>

#include "idl/VEK.h"
#include "platform/base/url_codec.h"
#include "prop_bag_fixture.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;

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
      EXPECT_THAT(log.Assertions(), testing::ElementsAre(testing::HasSubstr(
                                        "SetPropBag() - unbalanced braces in property bag text!")));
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
  EXPECT_THAT(log.Assertions(), testing::ElementsAre(testing::HasSubstr(
                                    "SetPropBag() - unbalanced braces in property bag text!")));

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

}  // namespace
}  // namespace Veklibhelper500
