#include <gmock/gmock.h>

#include "idl/VEK.h"
#include "sample_bag.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;
using Sequence = OBVarSeq<VEK_property>;

SWCharString NamesIn(const Sequence& seq) {
  SWCharString names;
  for (const VEK_property& property : seq) names << property.name.view();
  return names;
}

TEST(BagSequence, ATreeOfEveryKindSurvives) {
  CWireObject sample = SampleBag();
  CORBA_Any narrow;
  narrow <<= "narrow";
  sample.SetPropAny(1, narrow);

  for (const auto version : {kV1, kV2, kV3}) {
    Sequence seq;
    std::size_t size = 0;
    EXPECT_EQ(sample.Get(seq, size, CWireObject::ePropAll, false, version), 17);
    EXPECT_EQ(Describe(CWireObject(seq, version)), Describe(sample));
  }
}

TEST(BagSequence, TheShortFormsSendNestedBagsAsV2) {
  Sequence seq;
  ASSERT_EQ(CWireObject("3&3={3&2=7,03},?006z&4,U3").GetNonReadOnlyProperties(seq), 1);
  const CORBA_WChar* text = nullptr;
  ASSERT_TRUE(seq[0].value >>= text);
  EXPECT_EQ(SWCharString(text), u"2:ZQ_ID=7,03");
  EXPECT_EQ(NamesIn(seq), u"ZQ_NAME");
  EXPECT_EQ(seq[0].flag, kBagBit | kDirtyBit);
}

TEST(BagSequence, Filters) {
  const CWireObject bag("3&.1,03&.2,83&.3,U3&.4,c3");
  Sequence seq;
  std::size_t size = 0;
  bag.Get(seq, size, CWireObject::ePropDirty, true, kV3);
  EXPECT_EQ(NamesIn(seq), u"13");
  EXPECT_EQ(size, 72u);
  bag.Get(seq, CWireObject::ePropDirty, CWireObject::ePropReadOnly);
  EXPECT_EQ(NamesIn(seq), u"2");
  bag.Get(seq, CWireObject::ePropAll, CWireObject::ePropReadOnly);
  EXPECT_EQ(NamesIn(seq), u"12");
  EXPECT_EQ(bag.Get(seq, CWireObject::ePropDirty, CWireObject::ePropAll), 0);
  EXPECT_EQ(NamesIn(seq), u"");

  bag.Get(seq);
  CWireObject target("3&9,03");
  target.Set(seq, CWireObject::ePropReadOnly, true);
  EXPECT_EQ(target.MakeURLA(), "3&.1,03&.2,83");
}

TEST(BagSequence, ARecordsKindComesFromItsAnyOrItsBagFlag) {
  const CapturedLog log;
  CWireObject bag("3&9,03");
  VEK_property property;
  property.name = u"#5#";
  property.value <<= true;
  property.flag = kReadOnlyBit | CORBA_tk_long;
  bag.Set(property);
  EXPECT_EQ(bag.MakeURLA(), "3&5=1,U8&9,03");
  EXPECT_TRUE(log.Asserted("(newFlag & BITMASK_KIND) == 0"));

  // The bag flag makes a nested bag of wide text only; any other value stays what it is.
  property.flag = kBagBit;
  bag.Set(property);
  EXPECT_EQ(bag.MakeURLA(), "3&5=1,08&9,03");
  property.value <<= u"3&2=7,03";
  bag.Set(property);
  EXPECT_EQ(bag.MakeURLA(), "3&5={3&2=7,03},2z&9,03");
}

}  // namespace
}  // namespace Veklibhelper500
