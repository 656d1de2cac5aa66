// The factories that can never make a nested bag. The others are in the bag's room.

#include "platform/base/trace.h"
#include "veklibhelper/typeholder.h"
#include "veklibhelper/values/holder_variants.h"
#include "veklibhelper/values/value_conversions.h"
#include "veklibhelper/values/value_traits.h"

namespace Veklibhelper500 {

using namespace Nimbra500;

namespace {

constexpr char kTraceSource[] = "typeholder";

// The string is built inside the function's try block, so running out of memory for the text gives
// a null pointer instead of an exception.
TypeHolder::Ptr MakeTextCell(WideText text, TypeHolder::UrlVersion version) try {
  return MakeValueCell<SWCharString>(SWCharString(text), version);
} catch (const std::bad_alloc&) {
  return nullptr;
}

}  // namespace

// The decay turns const SWCharString& into SWCharString, the type the cell is made for; the number
// types pass through it unchanged.
#define VEK_DEFINE_VALUE_FACTORY(Parameter)                                           \
  TypeHolder::Ptr TypeHolder::CreateTypeHolder(Parameter value, UrlVersion version) { \
    return MakeValueCell<std::decay_t<Parameter>>(value, version);                    \
  }
VEK_DEFINE_VALUE_FACTORY(std::int32_t)
VEK_DEFINE_VALUE_FACTORY(std::uint32_t)
VEK_DEFINE_VALUE_FACTORY(std::int16_t)
VEK_DEFINE_VALUE_FACTORY(std::uint16_t)
VEK_DEFINE_VALUE_FACTORY(std::int64_t)
VEK_DEFINE_VALUE_FACTORY(float)
VEK_DEFINE_VALUE_FACTORY(double)
VEK_DEFINE_VALUE_FACTORY(bool)
VEK_DEFINE_VALUE_FACTORY(const SWCharString&)
#undef VEK_DEFINE_VALUE_FACTORY

TypeHolder::Ptr TypeHolder::CreateTypeHolder(const char16_t* value, UrlVersion version) {
  return MakeTextCell(value, version);
}

TypeHolder::Ptr TypeHolder::CreateTypeHolder(const char* value) try {
  return CreateTypeHolder(ToSWCharString(value), eUrlVersion3);
} catch (const std::bad_alloc&) {
  return nullptr;
}

TypeHolder::Ptr TypeHolder::CreateTypeHolder(const CORBA_Any& any) try {
  // ForKind hands the lambda a default value whose type fits the kind, and that type then selects
  // the overload. For CORBA_tk_long it is an std::int32_t, which ReadAny fills. A kind without
  // such a type is kept whole in a CORBA_AnyHolder.
  return ForKind(
      any._OB_type()->kind(),
      [&](auto value) {
        // A value that cannot be read gives null; it does not fall back to the holder for a whole
        // any.
        return ReadAny(any, value) ? CreateTypeHolder(value, eUrlVersion3) : Ptr();
      },
      [&] { return MakeCell<CORBA_AnyHolder>(any); });
} catch (const std::bad_alloc&) {
  return nullptr;
}

TypeHolder::Ptr TypeHolder::CreateTypeHolder(const VARIANT& var) {
  if (var.vt & VT_BYREF) {
    // A failed conversion leaves it empty, and that is refused below.
    ScopedVariant direct;
    // The target type is the same one without the reference bit: VT_BYREF | VT_I4 is 0x4003 and
    // becomes VT_I4, 3. The result holds the value itself, so the call below does not come back to
    // this branch.
    VariantChangeType(&direct, &var, 0, var.vt & ~VT_BYREF);
    return CreateTypeHolder(direct);
  }

  switch (var.vt) {
    case VT_I2:
      return CreateTypeHolder(var.iVal, eUrlVersion3);
    case VT_I4:
      return CreateTypeHolder(var.lVal, eUrlVersion3);
    case VT_UI2:
      return CreateTypeHolder(var.uiVal, eUrlVersion3);
    case VT_UI4:
      return CreateTypeHolder(var.ulVal, eUrlVersion3);
    case VT_R4:
      return CreateTypeHolder(var.fltVal, eUrlVersion3);
    case VT_R8:
      return CreateTypeHolder(var.dblVal, eUrlVersion3);
    case VT_BOOL:
      // VARIANT_TRUE is -1, but here whatever differs from VARIANT_FALSE counts as true.
      return CreateTypeHolder(var.boolVal != VARIANT_FALSE, eUrlVersion3);
    case VT_BSTR:
      return MakeTextCell(BstrView(var.bstrVal), eUrlVersion3);
    default:
      // VT_EMPTY ends here as well, and with it a reference that could not be converted.
      VEK_ASSERT(false, "TypeHolder::CreateTypeHolder(const VARIANT& var) - Invalid type");
      return nullptr;
  }
}

}  // namespace Veklibhelper500
