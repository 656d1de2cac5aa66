/*
 * Checks the conversions between CORBA_Any and VARIANT in both directions. Most tests turn an Any
 * into a VARIANT, turn that back through Converted, and compare the written forms of the two Anys,
 * so that type and value are checked at once. Others build a VARIANT by hand for forms that the
 * first direction does not yield, such as references and null pointers. A ScopedVariant is used
 * where a conversion allocates strings or arrays, a plain VARIANT where there is nothing to free.
 */
#include "fixture.h"
#include "idl/VEK.h"
#include "platform/windows/safe_array.h"
#include "veklibhelper/zqc_corba_any_variant.h"

namespace {

using testing::ElementsAre;

// The C++ type of the value picks the type inside the Any, so the casts in the tests matter: -2 is
// a long, CORBA_Short{-2} a short.
CORBA_Any AnyOf(const auto& value) {
  CORBA_Any any;
  any <<= value;
  return any;
}

// T is deduced from the member alone; type_identity_t keeps the value out of it, so that a literal
// like 7 or nullptr converts to the member's type.
template <class T>
VARIANT VariantOf(int type, T VARIANT::*member, std::type_identity_t<T> value) {
  VARIANT variant{};
  variant.vt = static_cast<VARTYPE>(type);
  variant.*member = value;
  return variant;
}

// Gives the written form of the result, or "refused", so that a failed conversion shows up in a
// comparison of texts.
std::string Converted(const VARIANT& variant) {
  CORBA_Any any;
  return zqcVARIANTToCORBA_Any(variant, any) ? Written(any) : "refused";
}

// Counted from 5.
template <class T>
void Fill(ScopedVariant& variant, VARTYPE type, std::initializer_list<T> elements) {
  const SAFEARRAYBOUND bounds{static_cast<std::uint32_t>(elements.size()), 5};
  // Frees the array of an earlier Fill before the type and the pointer are overwritten.
  VariantClear(&variant);
  variant.vt = VT_ARRAY | type;
  variant.parray = SafeArrayCreate(type, 1, &bounds);
  // The elements are copied bit by bit, so the array takes over any BSTR among them and frees it
  // when it is cleared.
  std::ranges::copy(elements, static_cast<T*>(variant.parray->pvData));
}

TEST(AnyAndVariant, ScalarsGoBothWaysAlsoByReference) {
  const std::pair<CORBA_Any, VARTYPE> kCases[] = {
      {AnyOf(-70000), VT_I4},    {AnyOf(1.5f), VT_R4},
      {AnyOf(-2.25), VT_R8},     {AnyOf(CORBA_Octet{200}), VT_UI1},
      {AnyOf(true), VT_BOOL},    {AnyOf(false), VT_BOOL},
      {AnyOf(u"日本"), VT_BSTR}, {AnyOf(u""), VT_BSTR},
  };
  for (const auto& [any, type] : kCases) {
    ScopedVariant variant;
    ASSERT_TRUE(zqcCORBA_AnyToVARIANT(any, variant));
    EXPECT_EQ(variant.vt, type);
    EXPECT_EQ(Converted(variant), Written(any));
    // The members of the union share their storage, so the address of llVal serves for each of
    // these types.
    EXPECT_EQ(Converted(VariantOf(VT_BYREF | type, &VARIANT::byref, &variant.llVal)), Written(any));
    EXPECT_EQ(Converted(VariantOf(VT_BYREF | VT_VARIANT, &VARIANT::pvarVal, &variant)),
              Written(any));
  }
}

TEST(AnyAndVariant, SomeScalarsChangeOnTheWay) {
  ScopedVariant variant;
  ASSERT_TRUE(zqcCORBA_AnyToVARIANT(AnyOf(CORBA_Short{-2}), variant));
  EXPECT_EQ(variant.vt, VT_I2);
  // The short arrives as VT_I2 but goes back as a long, so the round trip does not restore the
  // type.
  EXPECT_EQ(Converted(variant), Written(AnyOf(-2)));

  ASSERT_TRUE(zqcCORBA_AnyToVARIANT(AnyOf(true), variant));
  EXPECT_EQ(variant.boolVal, -1);
  // The conversion gives -1 for true, but coming back any value other than zero must count, here
  // 1.
  variant.boolVal = 1;
  EXPECT_EQ(Converted(variant), Written(AnyOf(true)));

  ASSERT_TRUE(zqcCORBA_AnyToVARIANT({}, variant));
  EXPECT_EQ(variant.vt, VT_EMPTY);

  // A wstring<9>.
  ASSERT_TRUE(
      zqcCORBA_AnyToVARIANT(Read<CORBA_Any>("1b000000 09000000 04000000 fffe6100"), variant));
  EXPECT_TRUE(BstrView(variant.bstrVal) == u"a");
  // exchange puts in the new string and hands the old one to be freed. The new one holds three
  // characters with a null in the middle, and the text ends at that null.
  SysFreeString(std::exchange(variant.bstrVal, SysAllocStringLen(u"b\0c", 3)));
  EXPECT_EQ(Converted(variant), Written(AnyOf(u"b")));
}

TEST(AnyAndVariant, WhatIsRefusedLeavesTheTargetAlone) {
  CapturedLog log;
  for (const CORBA_Any& any : {AnyOf(1u), AnyOf(CORBA_LongLong{1}), AnyOf(CORBA_ULongLong{1}),
                               AnyOf("narrow"), AnyOf(VEK_SeqProperty())}) {
    // The 7 is there to be found again: a refused conversion must neither clear nor overwrite its
    // target.
    VARIANT variant = VariantOf(VT_I4, &VARIANT::lVal, 7);
    log.Clear();
    EXPECT_FALSE(zqcCORBA_AnyToVARIANT(any, variant));
    EXPECT_TRUE(log.Asserted("Unsupported type in conversion"));
    EXPECT_EQ(Converted(variant), Written(AnyOf(7)));
  }

  // The pointers in these are null. VT_BYREF | VT_I4 converts in the test above, where it points
  // at a value, so here it is the null that gets it refused.
  const std::pair<int, const char*> kCases[] = {{VT_EMPTY, "Unsupported conversion types"},
                                                {VT_UI4, "Unsupported conversion types"},
                                                {VT_BYREF | VT_I4, "Unsupported conversion types"},
                                                {VT_DATE, "CNamedValue flag"},
                                                {VT_ARRAY | VT_I4, "no byrefs or arrays"}};
  for (const auto& [type, assertion] : kCases) {
    CORBA_Any any = AnyOf(7);
    log.Clear();
    EXPECT_FALSE(zqcVARIANTToCORBA_Any(VariantOf(type, &VARIANT::byref, nullptr), any));
    // Exactly one assertion for each refusal, not a chain of them.
    EXPECT_THAT(log.Assertions(), ElementsAre(testing::HasSubstr(assertion)));
    EXPECT_EQ(Written(any), Written(AnyOf(7)));
  }
}

TEST(AnyAndVariant, TextsBecomeAnArrayCountedFromOne) {
  // Each conversion frees the array of the one before.
  ScopedVariant variant;
  // The second round has no texts, and must still give an array with lower bound 1 rather than an
  // empty VARIANT.
  for (const OBWStrSeq& texts : {OBWStrSeq{u"a", u"", u"日本"}, OBWStrSeq()}) {
    ASSERT_TRUE(zqcCORBA_AnyToVARIANT(AnyOf(texts), variant));
    ASSERT_EQ(variant.vt, VT_ARRAY | VT_VARIANT);
    EXPECT_EQ(variant.parray->rgsabound[0].lLbound, 1);
    EXPECT_EQ(Converted(variant), Written(AnyOf(texts)));
    // A lock left behind would keep the array from being destroyed.
    EXPECT_EQ(variant.parray->cLocks, 0u);
  }
}

TEST(AnyAndVariant, AnArrayBecomesTheTextsOfItsElements) {
  const auto texts = [](const OBWStrSeq& sequence) { return Written(AnyOf(sequence)); };
  ScopedVariant array;
  // A null BSTR counts as an empty text.
  Fill(array, VT_BSTR, {SysAllocString(u"five"), BSTR{}});
  EXPECT_EQ(Converted(array), texts({u"five", u""}));
  Fill(array, VT_R8, {1.5, -2.0});
  EXPECT_EQ(Converted(VariantOf(VT_BYREF | array.vt, &VARIANT::pparray, &array.parray)),
            texts({u"1.5", u"-2"}));
  // VT_NULL gives an empty text whatever its storage holds, here 1.
  Fill(array, VT_VARIANT,
       {VariantOf(VT_NULL, &VARIANT::lVal, 1), VariantOf(VT_I4, &VARIANT::lVal, 8)});
  EXPECT_EQ(Converted(array), texts({u"", u"8"}));
  // An array type with a null array pointer is taken as an empty sequence, not refused.
  EXPECT_EQ(Converted(VariantOf(VT_ARRAY | VT_BSTR, &VARIANT::parray, nullptr)), texts({}));
}

}  // namespace
