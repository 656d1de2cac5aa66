/*
 * Checks the typed getters and setters of CWireObject against bag text: a case parses a short
 * text, makes a call and compares the text, the flags or the log afterwards. Setters return 1 when
 * they took the value and 0 when they refused it, and a refusal must be logged and leave the text
 * as it was. Two tables of Write rows cover the setters on property 3, and the remaining tests
 * cover dates, nested bags and derived bags that choose which cell they keep.
 */
#include <gmock/gmock.h>

#include "sample_bag.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;
using testing::ElementsAre;

// Taking the value by copy turns a string literal into a pointer, so the insertion sees a string
// and not an array.
CORBA_Any AnyHolding(auto value) {
  CORBA_Any any;
  any <<= value;
  return any;
}

struct TextVariant : ScopedVariant {
  explicit TextVariant(const char16_t* text) {
    // `vt` names the union member in use, so it has to be set together with `bstrVal`.
    vt = VT_BSTR;
    bstrVal = SysAllocString(text);
  }
};

TEST(TypedAccess, GettersWantTheirOwnKind) {
  const CWireObject bag("3&1=-2,80062&2=3,03&3=4,0L&4=1,08&5=1.5,47&6=2.5,07");
  std::int16_t small = 0;
  std::int32_t number = 0;
  std::int64_t large = 0;
  double real = 0;
  int truth = 0, flags = 0;
  EXPECT_TRUE(bag.GetPropShort(1, small, &flags) && bag.GetPropLong(u"ZQ_ID", number) &&
              bag.GetPropInt64(3, large) && bag.GetPropBoolean(4, truth) &&
              bag.GetPropDouble(5, real));

  const CapturedLog log;
  SDateTime date;
  EXPECT_FALSE(bag.GetPropLong(1, number, &flags) || bag.GetPropDateTime(6, date, &flags) ||
               bag.GetPropLong(99, number, &flags));
  EXPECT_EQ(std::tuple(small, number, large, truth, real), std::tuple(-2, 3, 4, 1, 1.5));
  // Property 1's flags are still there after the failed calls on 6 and 99.
  EXPECT_EQ(flags, 0x20000180);
  // Two entries for three failures: a property that is absent, such as 99, is refused without a
  // log entry.
  EXPECT_THAT(log.Assertions(), ElementsAre("1 is not a property of type CORBA_tk_long.",
                                            "6 is not a property of type datatime."));
}

struct Write {
  const char* before;
  // A plain function pointer, so the lambdas made by CALL cannot capture. Their arguments are
  // evaluated inside the lambda at each call, and temporaries such as the cell from CellOf live
  // until the setter returns.
  int (*call)(CWireObject&);
  const char* outcome;
};

#define CALL(setter, ...) [](CWireObject& bag) { return bag.setter(3, __VA_ARGS__); }

TEST(TypedAccess, SettersReplaceTheFlagsAndKeepTheBagFlagTrue) {
  // The bag flag follows what is really stored. SetPropLong with kBagBit gives a plain 5,03, and
  // the old flags go as well. A property that is already a bag stays one without kBagBit: the
  // version 2 text "2:ZQ_ID=1,03" is parsed and written back as {3&2=1,03}.
  const Write writes[] = {
      {"3&3=1,83", CALL(SetPropLong, 5, kBagBit), "3&3=5,03"},
      {"3&3,08", CALL(SetPropBoolean, 256, kDirtyBit), "3&3=1,88"},
      {"", CALL(SetPropDateTime, SDateTime()), "3&3=-2147483648,47"},
      {"", CALL(SetPropString, static_cast<const char16_t*>(nullptr)), "3&3,0P"},
      {"", CALL(SetPropString, u"3&2,03", kBagBit), "3&3={3&2,03},2z"},
      {"3&3={},?z", CALL(SetPropString, u"2:ZQ_ID=1,03"), "3&3={3&2=1,03},2z"},
      {"3&3={},2z", CALL(SetPropURLString, "3&2,03", kDirtyBit), "3&3={3&2,03},?z"},
      {"", CALL(SetPropAny, AnyHolding(u"3&2,03"), kBagBit), "3&3={3&2,03},2z"},
      {"", CALL(SetPropAny, AnyHolding(7), kBagBit), "3&3=7,03"},
      {"3&3=a,0P", CALL(SetPropAny, AnyHolding(u"b"), kBagBit), "3&3=b,0P"},
      {"3&3=1,03", CALL(SetPropVARIANT, TextVariant(u"12"), kBagBit), "3&3=12,03"},
      {"3&3={},2z", CALL(SetPropVARIANT, TextVariant(u"3&2,03")), "3&3={3&2,03},2z"},
      {"", CALL(SetPropVARIANT, TextVariant(u"3&2,03"), kBagBit), "3&3={3&2,03},2z"},
      {"3&3=1,03", CALL(SetPropWireProp, *CellOf(CWireObject("3&1=9,83"), 1)), "3&3=9,83"},
      {"", CALL(SetPropWireProp, *CellOf(CWireObject("3&1=9,83"), 1)), "3&3=9,83"},
  };
  for (const auto& [before, call, after] : writes) {
    const CapturedLog log;
    const CWireObject original(before);
    // The write goes to a copy, so the check on `original` shows that it does not reach the bag
    // copied from.
    CWireObject bag(original);
    EXPECT_EQ(call(bag), 1) << after;
    EXPECT_EQ(bag.MakeURLA(), after);
    EXPECT_EQ(original.MakeURLA(), before);
    EXPECT_THAT(log.Assertions(), testing::IsEmpty());
  }
}

TEST(TypedAccess, ARefusedWriteIsReportedAndChangesNothing) {
  // The last column holds a part of the expected log message. Text for a bag may be broken at the
  // outer level or deeper inside; either way the old value must survive whole.
  const Write writes[] = {
      {"3&3=1,U3", CALL(SetPropLong, 5),
       "Property Name: ZQ_NAME msg: SetPropLong() - can't update readonly property!"},
      {"3&3=a,8P", CALL(SetPropInt64, 5),
       "Property Name: ZQ_NAME Property Kind: 27 msg: SetPropInt64() - wrong prop type! "
       "LongLongHolder expected!"},
      {"3&3=a,UP", CALL(SetPropString, u"b"), "SetPropString(SWCharString&) - can't update"},
      {"3&3=a,8P", CALL(SetPropString, u"b", kBagBit), "Delete it and readd it"},
      {"3&3=1,83", CALL(SetPropString, u"b"), "SWCharStringHolder expected!"},
      {"3&3={},Wz", CALL(SetPropURLString, "3&2,03"), "SetPropString(SWCharString&) - can't up"},
      {"3&3=a,8P", CALL(SetPropURLString, "3&2,03"), "can't overwrite non propertybag!"},
      {"", CALL(SetPropString, u"3&2=1},03", kBagBit), "Wrong number of parameters in URL"},
      {"3&3={},2z", CALL(SetPropString, u"2:ZQ_ID={3&1,03", kBagBit), "Wrong number of param"},
      {"3&3={},2z", CALL(SetPropString, u"3&5={3&1={}},03}", kBagBit), "Wrong number of param"},
      {"3&3=1,U3", CALL(SetPropAny, AnyHolding(2)), "SetPropAny() - can't update readonly"},
      {"3&3=1,83", CALL(SetPropAny, AnyHolding(2.0)), "can't convert from CORBA_Any!"},
      {"3&3=1,U3", CALL(SetPropVARIANT, TextVariant(u"2")), "SetPropVARIANT() - can't update"},
      {"3&3=1,83", CALL(SetPropVARIANT, TextVariant(u"x")), "can't convert from VARIANT!"},
      {"", CALL(SetPropVARIANT, VARIANT{}, kBagBit), "creation can't convert non-BSTR to propBag!"},
      {"", CALL(SetPropVARIANT, VARIANT{.vt = VT_DATE | VT_BYREF, .pdate = nullptr}),
       "creation can't convert from VARIANT!"},
      {"3&3=1,U3", CALL(SetPropWireProp, *MakeRef<LongHolder>()), "SetPropWireProp() - can't up"},
      {"3&3=1,83", CALL(SetPropWireProp, *MakeRef<BoolHolder>()), "CORBA_tk_long == h.getKind()"},
  };
  for (const auto& [before, call, message] : writes) {
    SCOPED_TRACE(message);
    const CapturedLog log;
    CWireObject bag(before);
    EXPECT_EQ(call(bag), 0);
    EXPECT_EQ(bag.MakeURLA(), before);
    EXPECT_TRUE(log.Asserted(message));
  }
}

TEST(TypedAccess, DatesAreKeptInUtc) {
  const STimeZone tokyo = *STimeZone::FromName(u"Asia/Tokyo");
  CWireObject bag;
  DATE noon = 45351.5;
  // Noon in Tokyo is 03:00 UTC, nine hours or 0.375 of a day earlier, so 45351.5 is stored as
  // 45351.125. Reading with the same zone gives 45351.5 again.
  ASSERT_TRUE(bag.SetPropVARIANT(1, {.vt = VT_DATE | VT_BYREF, .pdate = &noon}, 0, &tokyo));
  EXPECT_EQ(bag.MakeURLA(), "3&1=45351.125,47");

  SDateTime date;
  EXPECT_TRUE(bag.GetPropDateTime(1, date));
  EXPECT_EQ(date, SDateTime(2024, 2, 29, 12, 0, 0, tokyo));
  TextVariant variant(u"freed when overwritten");
  EXPECT_TRUE(bag.GetPropVARIANT(1, variant, nullptr, &tokyo));
  EXPECT_EQ(std::pair(variant.vt, variant.date), std::pair(VARTYPE{VT_DATE}, noon));

  SWCharString text;
  // Text shows local time, so a date made in the local zone reads back with the same digits
  // wherever the test runs.
  bag.SetPropDateTime(1, SDateTime(2024, 2, 29, 1, 2, 3, STimeZone::TZ_Local()));
  EXPECT_TRUE(bag.GetPropString(1, text));
  EXPECT_EQ(text, u"2024-02-29 01:02:03");
  // An invalid date is still a stored value: both getters succeed, with empty text and an invalid
  // date.
  bag.SetPropDateTime(1, SDateTime());
  EXPECT_TRUE(bag.GetPropString(1, text) && bag.GetPropDateTime(1, date));
  EXPECT_TRUE(text.empty() && !date.IsValid());
}

TEST(TypedAccess, ADateFlagOnAnotherKindIsNoDate) {
  const CWireObject bag("3&1=5,43");
  SWCharString text;
  ScopedVariant variant;
  int flags = 0;
  EXPECT_TRUE(bag.isDateTimeProp(1));
  // isDateTimeProp goes by the flag, but these getters also need a value that fits it. The flags
  // are filled in even though the read fails.
  EXPECT_FALSE(bag.GetPropString(1, text, &flags) || bag.GetPropVARIANT(1, variant));
  EXPECT_EQ(flags, kDateBit);
}

TEST(TypedAccess, NestedBagAccessorsThrow) {
  const CapturedLog log;
  CWireObject bag("3&2=1,03&5={},Wz");
  EXPECT_THROW(bag.GetPropBag(9), CWireObject::PropNotFound);
  EXPECT_THROW(bag.SetPropBag(5), CWireObject::ReadOnlyProperty);
  EXPECT_THROW(bag.SetPropBag(2), CWireObject::WrongPropType);
  try {
    // The name is given in lower case, yet the error carries the proper spelling, along with the
    // id and both kinds.
    bag.GetPropBag(u"zq_id");
    ADD_FAILURE();
  } catch (const CWireObject::WrongPropType& error) {
    EXPECT_EQ(error.m_propName, u"ZQ_ID");
    EXPECT_EQ(std::tie(error.m_propId, error.m_actualKind, error.m_expectedKind),
              std::tuple(2, 3, 63));
  }
  // Four calls throw but two entries are logged, the first for the read-only bag; the missing
  // property before it logged none.
  EXPECT_THAT(log.Assertions(), ElementsAre(testing::EndsWith("can't update readonly property!"),
                                            testing::EndsWith("ProgBag expected!")));
}

TEST(TypedAccess, FlagsOfNestedBags) {
  CWireObject bag("3&2=1,03&4={},?z&5={},Wz");
  bag.SetPropBag(4);
  bag.SetPropBag(6, kDirtyBit);
  EXPECT_EQ(bag.MakeURLA(), "3&2=1,03&4={},?z&5={},Wz&6={},?z");

  EXPECT_FALSE(UnsetPropBitBag(bag, 2, 29) || UnsetPropBitBag(bag, 5, 31));
  // Bit 29 takes 4 from ?z to 2z. Unsetting bit 27 on 6 changes nothing yet succeeds, and 7, which
  // was absent, is created as an empty bag.
  EXPECT_TRUE(UnsetPropBitBag(bag, 4, 29) && UnsetPropBitBag(bag, 6, 27) &&
              UnsetPropBitBag(bag, 7, 0));
  EXPECT_EQ(bag.MakeURLA(), "3&2=1,03&4={},2z&5={},Wz&6={},?z&7={},2z");
}

// A derived bag decides which cell it keeps: the nested bag given for writing is that cell's, and
// there is none when it keeps nothing.
TEST(TypedAccess, SetPropBagGivesTheBagThatADerivedBagKeeps) {
  struct DroppingBag : CWireObject {
    void SetPropW(int, const TypeHolder::Ptr&) override {}
  } dropping;
  EXPECT_THROW(dropping.SetPropBag(5), CWireObject::PropError);
  EXPECT_FALSE(UnsetPropBitBag(dropping, 5, 29));
  EXPECT_EQ(dropping.GetCount(), 0u);

  struct CopyingBag : CWireObject {
    void SetPropW(int id, const TypeHolder::Ptr& cell) override {
      // The qualified call stores the copy in the base class; an unqualified one would call this
      // override again without end.
      CWireObject::SetPropW(id, TypeHolder::CreateTypeHolder(*cell, TypeHolder::eUrlVersionNone));
    }
  } copying;
  // The 7 must land in the stored copy. Written to the cell that was passed in, it would be lost
  // and the text would be 3&5={},2z.
  copying.SetPropBag(5).SetPropLong(2, 7);
  EXPECT_EQ(copying.MakeURLA(), "3&5={3&2=7,03},2z");
}

}  // namespace
}  // namespace Veklibhelper500
