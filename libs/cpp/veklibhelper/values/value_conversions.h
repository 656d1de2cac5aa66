#pragma once

#include <concepts>
#include <cstdint>

#include "platform/base/number_text.h"
#include "platform/base/string.h"
#include "platform/broker/any.h"
#include "platform/windows/variant.h"

// What the cells and their factories share. A reader that fails leaves `value` alone.
namespace Veklibhelper500 {

template <class Char>
void AppendNumber(Nimbra500::SString_t<Char>& out, auto value) {
  if constexpr (std::same_as<decltype(value), bool>) {
    out << (value ? '1' : '0');
  } else if constexpr (std::same_as<decltype(value), float>) {
    Nimbra500::NeutralString::FromNumber(out, value, 15);
  } else {
    Nimbra500::NeutralString::FromNumber(out, value);
  }
}

// A boolean is any number of the type `Truth`, and true unless it is 0.
template <class Truth = std::int32_t, class Char, class Number>
bool ReadNumber(Nimbra500::TextView<Char> text, Number& value) {
  if constexpr (std::same_as<Number, bool>) {
    Truth number = 0;
    if (!Nimbra500::StringConvToInteger(text, number)) return false;
    value = number != 0;
    return true;
  } else {
    return Nimbra500::SStringConv_t<Char>::FromString(text, value);
  }
}

bool ReadAny(const CORBA_Any& any, OBBasic auto& value) { return any >>= value; }

inline bool ReadAny(const CORBA_Any& any, Nimbra500::SWCharString& value) {
  const CORBA_WChar* text = nullptr;
  if (!(any >>= text)) return false;
  value = text;
  return true;
}

// Frees what `out` held and makes it a VT_BSTR.
inline void StoreBstr(VARIANT& out, const Nimbra500::SWCharString& text) {
  VariantClear(&out);
  out.vt = VT_BSTR;
  out.bstrVal = SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
}

}  // namespace Veklibhelper500
