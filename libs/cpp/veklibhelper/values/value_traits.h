#pragma once

#include <cstdint>
#include <type_traits>

#include "veklibhelper/typeholder.h"

namespace Veklibhelper500 {

// What tells the cell classes apart. A type that no VARIANT holds directly has VT_EMPTY.
template <class Member = std::nullptr_t>
struct ValueTraits {
  CORBA_TCKind kind;
  const char* kindName;
  VARTYPE variantType = VT_EMPTY;
  Member variantMember = nullptr;
};

template <class Member>
ValueTraits(CORBA_TCKind, const char*, VARTYPE, Member) -> ValueTraits<Member>;

// clang-format off
template <class T> inline constexpr auto kTraits = nullptr;
template <> inline constexpr auto kTraits<std::int16_t> =
    ValueTraits{CORBA_tk_short, "CORBA_tk_short", VT_I2, &VARIANT::iVal};
template <> inline constexpr auto kTraits<std::uint16_t> =
    ValueTraits{CORBA_tk_ushort, "CORBA_tk_ushort", VT_UI2, &VARIANT::uiVal};
template <> inline constexpr auto kTraits<std::int32_t> =
    ValueTraits{CORBA_tk_long, "CORBA_tk_long", VT_I4, &VARIANT::lVal};
template <> inline constexpr auto kTraits<std::uint32_t> =
    ValueTraits{CORBA_tk_ulong, "CORBA_tk_ulong", VT_UI4, &VARIANT::ulVal};
template <> inline constexpr auto kTraits<float> =
    ValueTraits{CORBA_tk_float, "CORBA_tk_float", VT_R4, &VARIANT::fltVal};
template <> inline constexpr auto kTraits<double> =
    ValueTraits{CORBA_tk_double, "CORBA_tk_double", VT_R8, &VARIANT::dblVal};
template <> inline constexpr auto kTraits<bool> =
    ValueTraits{CORBA_tk_boolean, "CORBA_tk_boolean", VT_BOOL, &VARIANT::boolVal};
template <> inline constexpr auto kTraits<std::int64_t> =
    ValueTraits<>{CORBA_tk_longlong, "CORBA_tk_longlong"};
template <> inline constexpr auto kTraits<Nimbra500::SWCharString> =
    ValueTraits<>{CORBA_tk_wstring, "CORBA_tk_wstring"};
template <> inline constexpr auto kTraits<CORBA_Any> =
    ValueTraits<>{CORBA_tk_any, "CORBA_tk_any"};
// clang-format on

template <class T>
inline constexpr bool kIsText = std::is_same_v<T, Nimbra500::SWCharString>;
template <class T>
inline constexpr bool kIsAny = std::is_same_v<T, CORBA_Any>;

// Calls `make` with a default value of the type of `kind`, or `otherwise` if the kind is no number,
// boolean or wide string.
TypeHolder::Ptr ForKind(CORBA_TCKind kind, auto make, auto otherwise) {
  // Most cells hold texts and whole numbers. Reading a bag's text makes cells of mixed kinds one
  // after another, and tests for these two are foreseen better than one jump by the kind.
  if (kind == CORBA_tk_wstring) return make(Nimbra500::SWCharString());
  if (kind == CORBA_tk_long) return make(std::int32_t());
  switch (kind) {
    case CORBA_tk_short:
      return make(std::int16_t());
    case CORBA_tk_ushort:
      return make(std::uint16_t());
    case CORBA_tk_long:
      return make(std::int32_t());
    case CORBA_tk_ulong:
      return make(std::uint32_t());
    case CORBA_tk_longlong:
      return make(std::int64_t());
    case CORBA_tk_float:
      return make(float());
    case CORBA_tk_double:
      return make(double());
    case CORBA_tk_boolean:
      return make(bool());
    case CORBA_tk_wstring:
      return make(Nimbra500::SWCharString());
    default:
      return otherwise();
  }
}

}  // namespace Veklibhelper500
