#pragma once

#include <cstdint>

#include "platform/base/trace.h"
#include "veklibhelper/wireob.h"

// What the typed getters and setters share.
namespace Veklibhelper500 {

// One row for each pair of accessors that wants a cell of one kind, which holds a T.
template <class T>
struct TypedAccess {
  const char* setter;
  const char* holderName;
  const char* typeName;
  std::uint32_t impliedFlags = 0;  // The setter adds them, and the getter wants them.
};

inline constexpr TypedAccess<std::int32_t> kLongAccess{"SetPropLong", "LongHolder",
                                                       "CORBA_tk_long"};
inline constexpr TypedAccess<std::int64_t> kInt64Access{"SetPropInt64", "LongLongHolder",
                                                        "CORBA_tk_longlong"};
inline constexpr TypedAccess<std::int16_t> kShortAccess{"SetPropShort", "ShortHolder",
                                                        "CORBA_tk_short"};
inline constexpr TypedAccess<double> kDoubleAccess{"SetPropDouble", "DoubleHolder",
                                                   "CORBA_tk_double"};
inline constexpr TypedAccess<bool> kBooleanAccess{"SetPropBoolean", "BoolHolder",
                                                  "CORBA_tk_boolean"};
// Misspelt on purpose: keep it as it is.
inline constexpr TypedAccess<double> kDateAccess{"SetPropDateTime", "DoubleHolder", "datatime",
                                                 CWireObject::FlagOf(CWireObject::ePropDateTime)};

// Throws one of the bag's `PropError`s for the property `id`.
template <class Error>
[[noreturn]] void ThrowPropError(int id, auto... details) {
  Nimbra500::SWCharStringCI name;
  CWireObject::LookupProperty(id, name);
  throw Error(id, name, details...);
}

// The bag of the nested-bag property `id`, which its holder keeps alive.
template <class Bag>
Bag& DecodedBag(int id, const Nimbra500::CSmartRefCountPtr<Bag>& bag) {
  static constexpr char kTraceSource[] = "wireob";
  if (!VEK_ASSERT(bag, Nimbra500::ReportedAs("0"), "null pointer dereference")) {
    ThrowPropError<CWireObject::PropError>(id);
  }
  return *bag;
}

}  // namespace Veklibhelper500
