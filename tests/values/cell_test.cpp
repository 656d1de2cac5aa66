/*
 * Exercises cells that hold a single value beside a kind and a flag word. A value goes out through
 * a CORBA any, text or a VARIANT and is read back into a second cell, so both directions are
 * checked together. Other tests cover flags, comparison, assignment and size. A refused conversion
 * returns false and leaves the old value, while misuse is observed through the assertions gathered
 * by a CapturedLog created before the calls.
 */
#include <gmock/gmock.h>

#include <cmath>
#include <limits>

#include "support/captured_log.h"
#include "veklibhelper/typeholder.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;

// Passing by value decays a literal to a pointer, so AnyOf(u"7") inserts a const char16_t* rather
// than an array.
CORBA_Any AnyOf(auto value) {
  CORBA_Any any;
  any <<= value;
  return any;
}

TEST(FlagWord, MisuseIsReportedAndSparesTheKind) {
  const CapturedLog log;
  const auto cell = MakeRef<LongHolder>();
  cell->setPropBit(31);
  // The delta sits from bit 6 upwards: 6 << 6 is 0x180. Passing true to getFlag leaves it out.
  cell->setVersionDelta(6);
  EXPECT_EQ(cell->getFlag(), static_cast<int>(0x80000180));
  EXPECT_EQ(cell->getFlag(true), static_cast<int>(0x80000000));
  EXPECT_THAT(log.Assertions(), testing::IsEmpty());

  cell->setFlag(0x20000005);
  cell->setPropBit(15);
  cell->setPropBit(-1);
  // 61 modulo 32 is 29, the very bit set in 0x20000000, so a shift that wrapped would clear it.
  // The flag must stay as it is.
  cell->unsetPropBit(61);
  EXPECT_EQ(cell->getFlag(), 0x20000000);
  EXPECT_TRUE(cell->isPropBitSet(0));
  // 65 << 6 is 0x1040, which overflows the delta's field. The call asserts and only 0x40 is kept.
  cell->setVersionDelta(65);
  EXPECT_EQ(cell->getFlag(), 0x20000040);
  cell->ClearFlags(0xFFFFFFFF);
  EXPECT_EQ(cell->getFlag(), 0);
  EXPECT_EQ(cell->getKind(), CORBA_tk_long);

  // The four are setPropBit(15), setPropBit(-1), unsetPropBit(61) and isPropBitSet(0), which
  // answers true despite the bad index.
  EXPECT_EQ(log.Count(CapturedLog::Kind::kAssertion, "bit >= STARTBIT_PROPFLAGS && bit < 32"), 4u);
  EXPECT_TRUE(log.Asserted("(newFlag & BITMASK_KIND) == 0"));
  EXPECT_TRUE(log.Asserted("(flagMask & BITMASK_KIND) == 0"));
  EXPECT_TRUE(
      log.Asserted("((newVersionDelta << STARTBIT_VERSIONDELTA) & ~BITMASK_VERSIONDELTA) == 0"));
}

template <class T>
class NumberCell : public testing::Test {};
using Numbers = testing::Types<std::int16_t, std::uint16_t, std::int32_t, std::uint32_t,
                               std::int64_t, float, double, bool>;
TYPED_TEST_SUITE(NumberCell, Numbers);

TYPED_TEST(NumberCell, ExtremesSurviveEveryConversion) {
  using Limits = std::numeric_limits<TypeParam>;
  const CapturedLog log;
  // lowest() is needed because min() of a floating type is its smallest positive normal value.
  for (const TypeParam value : {Limits::lowest(), Limits::max()}) {
    const auto cell = MakeRef<ValueHolder<TypeParam>>(value);
    const auto fromAny = MakeRef<ValueHolder<TypeParam>>();
    const auto fromText = MakeRef<ValueHolder<TypeParam>>();
    const auto fromVariant = MakeRef<ValueHolder<TypeParam>>();

    CORBA_Any any;
    EXPECT_TRUE(cell->ToAny(any, TypeHolder::eUrlVersion3) && fromAny->FromAny(any));
    EXPECT_EQ(fromAny->value(), value);
    EXPECT_TRUE(*TypeHolder::CreateTypeHolder(any) == *cell);

    // The old content shows that ToString replaces the text: a number appended to "stale" could
    // not be parsed back.
    SWCharString text = u"stale";
    EXPECT_TRUE(cell->ToString(text) && fromText->FromString(text));
    EXPECT_EQ(fromText->value(), value);

    ScopedVariant variant;
    ASSERT_EQ(cell->ToVariant(variant), cell->getKind() != CORBA_tk_longlong);
    // A 64-bit integer cell refuses ToVariant and leaves the variant empty, so there is nothing to
    // read back.
    if (variant.vt == VT_EMPTY) continue;
    EXPECT_TRUE(fromVariant->FromVariant(variant));
    EXPECT_EQ(fromVariant->value(), value);
    EXPECT_TRUE(*TypeHolder::CreateTypeHolder(variant) == *cell);
  }
}

TYPED_TEST(NumberCell, AFailedConversionChangesNothing) {
  const CapturedLog log;
  const auto cell = MakeRef<ValueHolder<TypeParam>>(TypeParam(1));
  ScopedVariant word;
  MakeRef<SWCharStringHolder>(u"seven")->ToVariant(word);

  // Text in an any is refused even when it spells a number. The start value of 1 would expose a
  // reset to zero.
  EXPECT_FALSE(cell->FromAny(AnyOf(u"7")));
  EXPECT_FALSE(cell->FromString(u"seven"));
  EXPECT_FALSE(cell->FromVariant(word));
  EXPECT_EQ(cell->value(), TypeParam(1));
}

TEST(Cell, AVariantOfAnotherTypeIsConverted) {
  const auto cell = MakeRef<ShortHolder>();
  // The real is rounded, not truncated: 41.7 becomes 42. The 40000 below is refused because a
  // short ends at 32767.
  EXPECT_TRUE(cell->FromVariant({.vt = VT_R8, .dblVal = 41.7}));
  EXPECT_EQ(cell->value(), 42);
  EXPECT_FALSE(cell->FromVariant({.vt = VT_I4, .lVal = 40000}));
  std::int32_t target = -3;
  const VARIANT reference{.vt = VT_I4 | VT_BYREF, .plVal = &target};
  EXPECT_TRUE(cell->FromVariant(reference));
  EXPECT_EQ(cell->value(), -3);
  EXPECT_TRUE(*TypeHolder::CreateTypeHolder(reference) == *MakeRef<LongHolder>(-3));

  const VARIANT one{.vt = VT_BOOL, .boolVal = 1};
  const auto truth = MakeRef<BoolHolder>(true);
  // 1 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0). FromVariant reads it as false, while
  // CreateTypeHolder below reads it as true.
  EXPECT_TRUE(truth->FromVariant(one));
  EXPECT_FALSE(truth->value());
  EXPECT_TRUE(*TypeHolder::CreateTypeHolder(one) == *MakeRef<BoolHolder>(true));

  const CapturedLog log;
  EXPECT_FALSE(TypeHolder::CreateTypeHolder(VARIANT{.vt = VT_I8, .llVal = 1}));
  EXPECT_FALSE(TypeHolder::CreateTypeHolder(VARIANT{.vt = VT_I4 | VT_BYREF, .plVal = nullptr}));
  EXPECT_THAT(log.Assertions(), testing::SizeIs(2));
}

TEST(Cell, TextTakesOnlyText) {
  const auto cell = MakeRef<SWCharStringHolder>(u"abc");
  EXPECT_FALSE(cell->FromVariant({.vt = VT_I4, .lVal = 1}));
  EXPECT_FALSE(cell->FromAny(AnyOf("narrow")));
  EXPECT_EQ(cell->value(), u"abc");
  // A null BSTR counts as an empty string, so this succeeds and overwrites the value.
  EXPECT_TRUE(cell->FromVariant({.vt = VT_BSTR, .bstrVal = nullptr}));
  EXPECT_EQ(cell->value(), u"");
  EXPECT_TRUE(cell->FromAny(AnyOf(u"wide")));
  EXPECT_EQ(cell->value(), u"wide");
}

TEST(Cell, AnAnyIsOnlyCarried) {
  const CapturedLog log;
  // Narrow text gets no text cell; the any itself is kept. Such a cell can only hand it back
  // through ToAny: it refuses FromAny, is unequal even to itself and encodes to nothing.
  const TypeHolder::Ptr cell = TypeHolder::CreateTypeHolder(AnyOf("narrow"));
  ASSERT_EQ(cell->getKind(), CORBA_tk_any);
  EXPECT_FALSE(cell->FromAny(AnyOf(1)));
  EXPECT_EQ(cell->compare(cell.Get()), -1);
  EXPECT_EQ(cell->getSize(), 60u + 19);

  CORBA_Any out;
  const char* text = nullptr;
  ASSERT_TRUE(cell->ToAny(out, TypeHolder::eUrlVersion3) && (out >>= text));
  EXPECT_STREQ(text, "narrow");
  SAsciiString record;
  cell->EncodeAndAppendToString(record, 2);
  EXPECT_EQ(record, "");
}

TEST(Cell, AssignsAndComparesWithinItsKind) {
  const CapturedLog log;
  const auto five = MakeRef<LongHolder>(5), seven = MakeRef<LongHolder>(7);
  const auto nan = MakeRef<DoubleHolder>(std::nan(""));
  const auto lower = MakeRef<SWCharStringHolder>(u"a"), upper = MakeRef<SWCharStringHolder>(u"A");
  EXPECT_TRUE(*five < *seven && *seven >= *five && *five <= *five);
  EXPECT_TRUE(*MakeRef<ULongHolder>(0x80000000) > *MakeRef<ULongHolder>(1));
  EXPECT_EQ(five->compareNoCase(five.Get()), 0);
  // NaN is neither less than nor equal to itself, so the result is 1.
  EXPECT_EQ(nan->compare(nan.Get()), 1);
  EXPECT_EQ(lower->compare(upper.Get()), 1);
  EXPECT_EQ(lower->compareNoCase(upper.Get()), 0);
  // Unlike compare, compareNoCase returns -1 across kinds without an assertion, so this stays
  // above the empty-log check.
  EXPECT_EQ(lower->compareNoCase(five.Get()), -1);
  EXPECT_THAT(log.Assertions(), testing::IsEmpty());

  EXPECT_EQ(five->compare(nullptr), -1);
  EXPECT_EQ(five->compare(nan.Get()), -1);
  EXPECT_TRUE(log.Asserted("CORBA_tk_long == p->getKind()"));
  *five = *nan;
  EXPECT_EQ(five->value(), 5);
  EXPECT_TRUE(log.Asserted("CORBA_tk_long == h.getKind()"));

  seven->setFlag(0x20000080);
  *five = *seven;
  EXPECT_EQ(five->value(), 7);
  EXPECT_EQ(five->getFlag(), 0x20000080);
}

TEST(Cell, SizesFollowTheFixedFormulas) {
  EXPECT_EQ(MakeRef<DoubleHolder>()->getSize(), 36u);
  EXPECT_EQ(MakeRef<SWCharStringHolder>()->getSize(), 36u + 16);
  // The sizes fit 16 bytes plus the UTF-16 text with its terminator, rounded up to 4: seven
  // characters take 16 bytes, eight take 18, rounded to 20. Empty text adds nothing.
  EXPECT_EQ(MakeRef<SWCharStringHolder>(u"1234567")->getSize(), 36u + 32);
  EXPECT_EQ(MakeRef<SWCharStringHolder>(u"12345678")->getSize(), 36u + 36);
}

}  // namespace
}  // namespace Veklibhelper500
