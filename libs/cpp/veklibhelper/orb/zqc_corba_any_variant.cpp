/*
 * Converts values between a CORBA Any and an automation VARIANT. The type code's kind selects the
 * conversion in one direction, and the variant's type in the other; arrays pass through SSafeArray
 * as sequences of wide strings. Types without a counterpart are reported by an assertion, whose
 * result is returned. A round trip need not keep the type, as VT_I2 shows.
 */
#include "veklibhelper/zqc_corba_any_variant.h"

#include "idl/VEK.h"
#include "platform/base/string_helper.h"
#include "platform/base/trace.h"
#include "veklibhelper/orb/text_safe_array.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;

constexpr char kTraceSource[] = "zqc_corba_any_variant";

bool RefuseAny() {
  return VEK_ASSERT(false, "zqcCORBA_AnyToVARIANT: Unsupported type in conversion\n");
}

bool RefuseVariant() {
  return VEK_ASSERT(false, "zqcVARIANTToCORBA_Any: Unsupported conversion types\n");
}

template <class T>
T ValueOf(const CORBA_Any& any) {
  // The caller has already checked the kind, so the extraction's result is not tested. Zero stands
  // if it fails.
  T value{};
  any >>= value;
  return value;
}

template <class T>
bool Store(VARIANT& variant, VARTYPE type, T VARIANT::*member, T value) {
  // Overwrites the variant without clearing it, so the caller must not pass one that still owns a
  // string or an array.
  variant.vt = type;
  variant.*member = value;
  return true;
}

template <class T>
bool StoreNumber(VARIANT& variant, VARTYPE type, T VARIANT::*member, const CORBA_Any& any) {
  return Store(variant, type, member, ValueOf<T>(any));
}

bool StoreTexts(VARIANT& variant, const CORBA_Any& any) {
  const OBWStrSeq* sequence = nullptr;
  // The pointer refers to data that the Any keeps, so it must not be freed. A sequence of anything
  // but wide strings is refused.
  if (!(any >>= sequence)) return RefuseAny();
  SSafeArray::Texts texts;
  for (const CORBA_WString_var& text : *sequence) texts.emplace_back(text.view());
  // The elements are numbered from 1. False comes back if the array could not be created.
  return SSafeArray(texts, /*lowerBound=*/1).MoveTo(variant);
}

bool InsertTexts(CORBA_Any& any, const VARIANT& array) {
  // A test of bits, not of the type: texts, reals, dates and booleans pass as well as variants.
  if (!(array.vt & VT_VARIANT)) return VEK_ASSERT(false, "no byrefs or arrays are supported");
  OBWStrSeq sequence;
  for (const SWCharString& text : SSafeArray(array).ToTexts()) sequence.append(text.c_str());
  any <<= sequence;
  return true;
}

// The value itself, or the one that the variant refers to.
template <class T>
T Read(const VARIANT& variant, T VARIANT::*member) {
  // The pointer is not tested here: zqcVARIANTToCORBA_Any refuses a null one beforehand.
  return variant.vt & VT_BYREF ? *static_cast<const T*>(variant.byref) : variant.*member;
}

bool Insert(CORBA_Any& any, auto value) {
  any <<= value;
  return true;
}

}  // namespace

bool zqcCORBA_AnyToVARIANT(const CORBA_Any& any, VARIANT& variant) {
  switch (any._OB_type()->kind()) {
    case CORBA_tk_null:
    case CORBA_tk_void:
      variant.vt = VT_EMPTY;
      return true;
    case CORBA_tk_short:
      return StoreNumber(variant, VT_I2, &VARIANT::iVal, any);
    case CORBA_tk_long:
      return StoreNumber(variant, VT_I4, &VARIANT::lVal, any);
    case CORBA_tk_float:
      return StoreNumber(variant, VT_R4, &VARIANT::fltVal, any);
    case CORBA_tk_double:
      return StoreNumber(variant, VT_R8, &VARIANT::dblVal, any);
    case CORBA_tk_octet:
      return StoreNumber(variant, VT_UI1, &VARIANT::bVal, any);
    case CORBA_tk_boolean:
      // VARIANT_TRUE is -1, not 1, so the boolean is mapped rather than cast.
      return Store(variant, VT_BOOL, &VARIANT::boolVal,
                   ValueOf<bool>(any) ? VARIANT_TRUE : VARIANT_FALSE);
    case CORBA_tk_wstring:
      // The variant receives a new BSTR, which is freed when the variant is cleared.
      return Store(variant, VT_BSTR, &VARIANT::bstrVal, CopyToBstr(any._OB_wideText()));
    case CORBA_tk_sequence:
      return StoreTexts(variant, any);
    default:
      return RefuseAny();
  }
}

bool zqcVARIANTToCORBA_Any(const VARIANT& variant, CORBA_Any& any) {
  // Arrays go first, since they can carry VT_BYREF too, and SSafeArray resolves that itself. A
  // null reference to an array gives an empty sequence.
  if (variant.vt & VT_ARRAY) return InsertTexts(any, variant);
  if ((variant.vt & VT_BYREF) && !variant.byref) return RefuseVariant();
  // Must follow the null test, as it reads through the pointer.
  if (variant.vt == (VT_BYREF | VT_VARIANT)) return zqcVARIANTToCORBA_Any(*variant.pvarVal, any);

  // Without the reference bit, VT_BYREF | VT_I4 takes the same case as VT_I4, and Read fetches the
  // value from the right place.
  switch (variant.vt & ~VT_BYREF) {
    case VT_I2:
      // Widened to a CORBA long, so it comes back as VT_I4.
      return Insert(any, CORBA_Long{Read(variant, &VARIANT::iVal)});
    case VT_I4:
      return Insert(any, Read(variant, &VARIANT::lVal));
    case VT_R4:
      return Insert(any, Read(variant, &VARIANT::fltVal));
    case VT_R8:
      return Insert(any, Read(variant, &VARIANT::dblVal));
    case VT_BOOL:
      return Insert(any, Read(variant, &VARIANT::boolVal) != 0);
    case VT_UI1:
      return Insert(any, Read(variant, &VARIANT::bVal));
    case VT_BSTR:
      return Insert(any, SVEKString(BstrView(Read(variant, &VARIANT::bstrVal))).c_str());
    case VT_DATE:
      return VEK_ASSERT(false, "this type should use the CNamedValue flag to specify its type");
    default:
      return RefuseVariant();
  }
}

}  // namespace Veklibhelper500
