/*
 * Checks conversion, comparison and copying of VARIANT values, arrays of them, and the error info
 * of a thread. Tests build inputs as Value from text and read results back with TextOf. Both
 * helpers go through VariantChangeType themselves, so a fault there can show in tests of other
 * functions too.
 */
#include "platform/windows/variant.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/windows/error_info.h"
#include "platform/windows/safe_array.h"

namespace {

// A value of `type`, read from its text.
struct Value : ScopedVariant {
  // Converts itself in place from a BSTR; a null text stays a null BSTR, which the comparisons
  // use.
  Value(VARTYPE type, const char16_t* text) {
    vt = VT_BSTR;
    bstrVal = SysAllocString(text);
    EXPECT_EQ(VariantChangeType(this, this, 0, type), S_OK);
  }
};

std::string TextOf(const VARIANT& value) {
  ScopedVariant text;
  EXPECT_EQ(VariantChangeType(&text, &value, 0, VT_BSTR), S_OK);
  // Each unit is cut to a char, so this suits ASCII results.
  const std::u16string_view units = BstrView(text.bstrVal);
  return {units.begin(), units.end()};
}

TEST(Variant, ConvertsWithRounding) {
  // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, while -32768.5 gives -32768 and
  // still fits. True is -1, all bits set, so it reads 65535 as VT_UI2. In a date before 1899-12-30
  // the time counts away from zero: day -1 at 06:00 is -1.25.
  const struct {
    VARTYPE from;
    const char16_t* value;
    VARTYPE to;
    const char* expected;
  } cases[] = {
      {VT_R8, u"2.5", VT_I4, "2"},
      {VT_R8, u"3.5", VT_I4, "4"},
      {VT_R8, u"-0.5", VT_UI1, "0"},
      {VT_R8, u"-32768.5", VT_I2, "-32768"},
      {VT_R8, u"0.1", VT_R4, "0.1"},
      {VT_R8, u"0.25", VT_BOOL, "-1"},
      {VT_R8, u"1.23456", VT_CY, "1.2346"},
      {VT_I8, u"9223372036854775807", VT_UI8, "9223372036854775807"},
      {VT_BSTR, u" +12 ", VT_I2, "12"},
      {VT_BSTR, u"1e3", VT_UI2, "1000"},
      {VT_BSTR, u"FALSE", VT_BOOL, "0"},
      {VT_BSTR, u"2001-02-03", VT_DATE, "2001-02-03 00:00:00"},
      {VT_BOOL, u"true", VT_I4, "-1"},
      {VT_BOOL, u"true", VT_UI2, "65535"},
      {VT_DATE, u"1899-12-29 06:00:00", VT_R8, "-1.25"},
      {VT_EMPTY, u"", VT_R8, "0"},
      {VT_EMPTY, u"", VT_BSTR, ""},
  };
  for (const auto& [from, text, to, expected] : cases) {
    Value value(from, text);
    ASSERT_EQ(VariantChangeType(&value, &value, 0, to), S_OK) << expected;
    EXPECT_EQ(value.vt, to);
    EXPECT_EQ(TextOf(value), expected);
  }
}

TEST(Variant, AFailedConversionLeavesTheTarget) {
  // Range is judged after rounding: 32767.5 would become 32768, one too many for VT_I2. An
  // unsigned 9223372036854775808 is likewise one above the largest VT_I8.
  const struct {
    VARTYPE from;
    const char16_t* value;
    VARTYPE to;
    HRESULT expected;
  } cases[] = {
      {VT_R8, u"32767.5", VT_I2, DISP_E_OVERFLOW},
      {VT_R8, u"nan", VT_I4, DISP_E_OVERFLOW},
      {VT_R8, u"inf", VT_I8, DISP_E_OVERFLOW},
      {VT_R8, u"1e39", VT_R4, DISP_E_OVERFLOW},
      {VT_R8, u"3e6", VT_DATE, DISP_E_OVERFLOW},
      {VT_I4, u"-1", VT_UI4, DISP_E_OVERFLOW},
      {VT_UI8, u"9223372036854775808", VT_I8, DISP_E_OVERFLOW},
      {VT_BSTR, u"1e999", VT_R8, DISP_E_OVERFLOW},
      {VT_BSTR, u"", VT_I4, DISP_E_TYPEMISMATCH},
      {VT_BSTR, u"12x", VT_I4, DISP_E_TYPEMISMATCH},
      {VT_BSTR, u"2001-02-30", VT_DATE, DISP_E_TYPEMISMATCH},
      {VT_BSTR, u"2001-02-03 04", VT_DATE, DISP_E_TYPEMISMATCH},
      {VT_NULL, u"", VT_BSTR, DISP_E_TYPEMISMATCH},
      {VT_I4, u"1", VT_ARRAY | VT_I4, DISP_E_TYPEMISMATCH},
      {VT_I4, u"1", VT_BYREF | VT_I4, DISP_E_TYPEMISMATCH},
  };
  for (const auto& [from, text, to, expected] : cases) {
    const Value source(from, text);
    Value target(VT_BSTR, u"kept");
    EXPECT_EQ(VariantChangeType(&target, &source, 0, to), expected) << from << " to " << to;
    EXPECT_EQ(TextOf(target), "kept");
  }
}

TEST(Variant, ReadsThroughReferencesButNotNullOrCyclicOnes) {
  std::int16_t number = -2;
  VARIANT inner{.vt = VT_BYREF | VT_I2, .piVal = &number};
  VARIANT outer{.vt = VT_BYREF | VT_VARIANT, .pvarVal = &inner};
  EXPECT_EQ(TextOf(outer), "-2");

  ScopedVariant copy;
  // outer still leads to inner, whose pointer is now null. After that outer leads to itself, and
  // following it would never end.
  inner.piVal = nullptr;
  EXPECT_EQ(VariantChangeType(&copy, &outer, 0, VT_I2), E_INVALIDARG);
  outer.pvarVal = &outer;
  EXPECT_EQ(VariantChangeType(&copy, &outer, 0, VT_I2), E_INVALIDARG);
}

TEST(Variant, Compares) {
  const auto compare = [](const Value& left, const Value& right) { return VarCmp(&left, &right); };
  EXPECT_EQ(compare({VT_I2, u"3"}, {VT_R8, u"3"}), VARCMP_EQ);
  // 2^53 + 1 has no exact double; turned into one it would round to 2^53 and compare equal.
  EXPECT_EQ(compare({VT_I8, u"9007199254740993"}, {VT_R8, u"9007199254740992"}), VARCMP_GT);
  EXPECT_EQ(compare({VT_BSTR, u"A"}, {VT_BSTR, u"a"}), VARCMP_LT);
  EXPECT_EQ(compare({VT_BSTR, nullptr}, {VT_BSTR, u""}), VARCMP_EQ);
  // A number sorts below a string whatever the text says: 9 comes before "1".
  EXPECT_EQ(compare({VT_I4, u"9"}, {VT_BSTR, u"1"}), VARCMP_LT);
  EXPECT_EQ(compare({VT_R8, u"nan"}, {VT_R8, u"nan"}), VARCMP_NULL);
}

TEST(SafeArray, OwnsDeepCopiesWithinItsBounds) {
  // Two elements from index 5 on, so 5 and 6 are valid and pvData + 1 is index 6.
  const SAFEARRAYBOUND bounds{2, 5};
  ScopedVariant original;
  original.vt = VT_ARRAY | VT_VARIANT;
  original.parray = SafeArrayCreate(VT_VARIANT, 1, &bounds);
  const Value text(VT_BSTR, u"six");
  ASSERT_EQ(VariantCopy(static_cast<VARIANT*>(original.parray->pvData) + 1, &text), S_OK);

  ScopedVariant copy;
  ASSERT_EQ(VariantCopy(&copy, &original), S_OK);
  SafeArrayLock(original.parray);
  // A locked array cannot be freed. Once it is unlocked and freed, the copy still holds its own
  // "six".
  EXPECT_EQ(VariantClear(&original), DISP_E_ARRAYISLOCKED);
  SafeArrayUnlock(original.parray);
  EXPECT_EQ(VariantClear(&original), S_OK);

  ScopedVariant element;
  for (const std::int32_t index : {4, 6, 7}) {
    EXPECT_EQ(SafeArrayGetElement(copy.parray, &index, &element),
              index == 6 ? S_OK : DISP_E_BADINDEX);
  }
  // The failed read at 7 left the element of 6 in place.
  EXPECT_EQ(TextOf(element), "six");
}

TEST(ErrorInfo, BelongsToOneThreadAndIsReadOnce) {
  SetErrorInfo({.guid = {}, .source = u"", .description = u"mine"});
  // The other thread sees none of it, and the first read here takes it away.
  std::thread([] { EXPECT_FALSE(GetErrorInfo()); }).join();
  EXPECT_TRUE(GetErrorInfo().value().description == u"mine");
  EXPECT_FALSE(GetErrorInfo());
}

}  // namespace
