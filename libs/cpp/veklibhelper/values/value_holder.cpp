/*
 * Implements one cell template for numbers, booleans, wide strings and CORBA_Any. Each member
 * picks its branch at compile time from kIsText, kIsAny and kTraits, so the types share one body
 * and differ by their traits. Values move between the cell and an any, a VARIANT or a string, and
 * a conversion that cannot be done returns false. Records take the path from
 * EncodeAndAppendToString through AppendRecord, which writes id, value and flags in that order.
 */
#include <charconv>

#include "platform/base/trace.h"
#include "platform/base/url_codec.h"
#include "platform/broker/marshal.h"
#include "veklibhelper/typeholder.h"
#include "veklibhelper/values/property_name_map.h"
#include "veklibhelper/values/record_codec.h"
#include "veklibhelper/values/value_conversions.h"
#include "veklibhelper/values/value_traits.h"

namespace Veklibhelper500 {

using namespace Nimbra500;

namespace {

constexpr char kTraceSource[] = "typeholder";

// `operand` is how the assertion spells the other cell's kind.
template <class T>
bool CheckKind(const TypeHolder& other, const char* operand) {
  // The assertion's result is the answer, so callers can go on after a mismatch. For an
  // std::int32_t cell the report reads "CORBA_tk_long == h.getKind()".
  return VEK_ASSERT(other.getKind() == kTraits<T>.kind,
                    ReportedAs(FormatText("%1 == %2", kTraits<T>.kindName, operand).c_str()));
}

template <class T>
decltype(auto) ValueOf(const TypeHolder& cell) {
  // The cast is unchecked: the caller must have compared the kinds first.
  return static_cast<const ValueHolder<T>&>(cell).value();
}

// Whether a V3 record may leave the value out. Reals never are: it would lose the sign of zero.
template <class T>
bool IsImplied(const T& value) {
  if constexpr (kIsText<T>) {
    return value.empty();
  } else {
    // bool is an integral type too, so false is left out just as 0 is.
    return std::is_integral_v<T> && value == T();
  }
}

template <class T>
void AppendValue(SAsciiString& out, const T& value) {
  if constexpr (kIsText<T>) {
    CNameValuePairs::URLStrEncodeAppend(out, value);
  } else {
    AppendNumber(out, value);
  }
}

// A V3 record under an id below the dynamic ones, in as few pieces as its value allows: most
// records are whole numbers, which go in one.
template <class T>
void AppendFixedRecord(SAsciiString& out, std::uint32_t key, const T& value, std::uint32_t flags) {
  const bool hasValue = !IsImplied(value);
  if constexpr (std::is_integral_v<T>) {
    // The longest whole number is the lowest std::int64_t, -9223372036854775808: 19 digits and a
    // sign.
    constexpr std::size_t kLongestNumber = 20;
    // Room is asked for the longest record, and the lambda returns the end of what it really
    // wrote.
    out.appendInPlace(kLongestIdKey + kLongestNumber + kLongestFlags, [&](char* next) {
      next = WriteIdKey(next, key, hasValue);
      // The plus promotes bool and the 16-bit types to int. std::to_chars takes no bool; true is
      // written as 1.
      if (hasValue) next = std::to_chars(next, next + kLongestNumber, +value).ptr;
      return WriteFlagWord(next, flags);
    });
  } else {
    // The length of an encoded text or a real is not bounded here, so the value is appended on its
    // own between key and flags.
    out.appendInPlace(kLongestIdKey, [&](char* next) { return WriteIdKey(next, key, hasValue); });
    if (hasValue) AppendValue(out, value);
    out.appendInPlace(kLongestFlags, [&](char* next) { return WriteFlagWord(next, flags); });
  }
}

}  // namespace

template <class T>
ValueHolder<T>::ValueHolder() : TypeHolder(kTraits<T>.kind) {}

template <class T>
ValueHolder<T>::ValueHolder(T value) : TypeHolder(kTraits<T>.kind), m_value(std::move(value)) {}

template <class T>
ValueHolder<T>::ValueHolder(const TypeHolder& other) : ValueHolder() {
  // The default constructor has already set the kind, so a cell of another kind leaves a valid
  // cell with its initial value.
  ValueHolder::operator=(other);
}

template <class T>
TypeHolder& ValueHolder<T>::operator=(const TypeHolder& other) {
  // On a mismatch both the value and the flags stay as they were.
  if (&other != this && CheckKind<T>(other, "h.getKind()")) {
    m_value = ValueOf<T>(other);
    setFlag(other.getFlag());
  }
  return *this;
}

// The cast selects the overload above; without it this operator would call itself without end.
template <class T>
ValueHolder<T>& ValueHolder<T>::operator=(const ValueHolder& other) {
  *this = static_cast<const TypeHolder&>(other);
  return *this;
}

template <class T>
bool ValueHolder<T>::ToAny(CORBA_Any& out, UrlVersion) const {
  if constexpr (kIsAny<T>) {
    out = m_value;
  } else if constexpr (kIsText<T>) {
    out <<= m_value.c_str();
  } else {
    out <<= m_value;
  }
  return true;
}

template <class T>
bool ValueHolder<T>::FromAny(const CORBA_Any& any) {
  if constexpr (kIsAny<T>) {
    return false;
  } else {
    return ReadAny(any, m_value);
  }
}

template <class T>
bool ValueHolder<T>::ToVariant(VARIANT& out) const {
  if constexpr (kIsAny<T>) {
    return false;
  } else if constexpr (kIsText<T>) {
    StoreBstr(out, m_value);
    return true;
  } else if constexpr (kTraits<T>.variantType == VT_EMPTY) {
    // Among the instantiated types this is std::int64_t, whose traits name no VARIANT type.
    return VEK_ASSERT(false);
  } else {
    // Frees what the variant held before it is overwritten, so the caller must pass an initialized
    // one.
    VariantClear(&out);
    out.vt = kTraits<T>.variantType;
    if constexpr (std::is_same_v<T, bool>) {
      // VARIANT_TRUE is -1, while a plain assignment of true would store 1.
      out.boolVal = m_value ? VARIANT_TRUE : VARIANT_FALSE;
    } else {
      out.*kTraits<T>.variantMember = m_value;
    }
    return true;
  }
}

template <class T>
bool ValueHolder<T>::FromVariant(const VARIANT& variant) {
  if constexpr (kIsAny<T>) {
    return false;
  } else if constexpr (kIsText<T>) {
    // Text is taken from a VT_BSTR alone; unlike the numbers below, it asks for no conversion.
    if (variant.vt != VT_BSTR) return false;
    m_value = BstrView(variant.bstrVal);
    return true;
  } else if constexpr (kTraits<T>.variantType == VT_EMPTY) {
    return VEK_ASSERT(false);
  } else {
    if (variant.vt != kTraits<T>.variantType) {
      ScopedVariant converted;
      // After the conversion the types agree, so the second call goes straight to the read. A
      // VT_R8 of 3.0 reaches an std::int32_t cell as 3; a VT_I4 of 70000 does not fit an
      // std::int16_t cell, so the result is false and the value stays.
      return SUCCEEDED(VariantChangeType(&converted, &variant, 0, kTraits<T>.variantType)) &&
             ValueHolder::FromVariant(converted);
    }
    if constexpr (std::is_same_v<T, bool>) {
      m_value = variant.boolVal == VARIANT_TRUE;
    } else {
      m_value = variant.*kTraits<T>.variantMember;
    }
    return true;
  }
}

template <class T>
bool ValueHolder<T>::ToString(SWCharString& out) const {
  if constexpr (kIsText<T>) {
    out = m_value;
  } else if constexpr (!kIsAny<T>) {
    // AppendNumber adds to what is there, so the old text has to go first.
    out.clear();
    AppendNumber(out, m_value);
  }
  return !kIsAny<T>;
}

template <class T>
bool ValueHolder<T>::FromString(const SWCharString& text) {
  if constexpr (kIsAny<T>) {
    return false;
  } else if constexpr (kIsText<T>) {
    m_value = text;
    return true;
  } else {
    // For a bool cell "2" reads as true and "0" as false; text that is no number returns false and
    // keeps the old value.
    return ReadNumber(WideText(text), m_value);
  }
}

template <class T>
int ValueHolder<T>::compare(const TypeHolder* p) const {
  if constexpr (!kIsAny<T>) {
    if (!VEK_ASSERT(p)) return -1;
    if (CheckKind<T>(*p, "p->getKind()")) {
      const T& other = ValueOf<T>(*p);
      // A NaN is neither less nor equal, so comparing with one gives 1.
      return m_value < other ? -1 : m_value == other ? 0 : 1;
    }
  }
  // Reached by any cells and after a mismatch of kinds; the base asserts and returns -1, which
  // then says nothing about order.
  return TypeHolder::compare(p);
}

template <class T>
int ValueHolder<T>::compareNoCase(const TypeHolder* p) const {
  if constexpr (kIsText<T>) {
    // Unlike compare, this gives -1 for null or another kind without an assertion.
    return p && p->getKind() == getKind() ? m_value.compareNoCase(ValueOf<T>(*p)) : -1;
  } else {
    return TypeHolder::compareNoCase(p);
  }
}

template <class T>
std::size_t ValueHolder<T>::getSize() const {
  constexpr std::size_t kCellSize = 36, kAnyCellSize = 60;
  if constexpr (kIsAny<T>) {
    CORBA_ULong octets = 0;
    OBMarshalCount(m_value, octets);
    return kAnyCellSize + octets;
  } else if constexpr (kIsText<T>) {
    // This is an estimate: a text with no capacity counts 36 + 16 = 52.
    return kCellSize + GetStringAllocSize(m_value);
  } else {
    return kCellSize;
  }
}

template <class T>
void ValueHolder<T>::EncodeAndAppendToString(SAsciiString& out, int id, std::uint32_t mask,
                                             std::uint32_t orFlags) const {
  AppendRecord(out, id, mask, orFlags, eUrlVersion3);
}

template <class T>
void ValueHolder<T>::AppendRecord(SAsciiString& out, int id, std::uint32_t mask,
                                  std::uint32_t orFlags, UrlVersion version) const {
  // An any cell appends nothing at all, not even its id.
  if constexpr (!kIsAny<T>) {
    const std::uint32_t word = static_cast<std::uint32_t>(getFlag()) | getKind();
    const auto key = static_cast<std::uint32_t>(id & kPropertyIdMask);
    if (version == eUrlVersion3 && key < kDynamicIdBase) {
      // The mask comes last, so it also cuts bits out of orFlags: word 0x05 with orFlags 0x10 and
      // mask 0x0F gives 0x05.
      return AppendFixedRecord(out, key, m_value, (word | orFlags) & mask);
    }
    if (version == eUrlVersion2) EncodePropertyId_V2(out, id);
    // The short circuit keeps a V2 record from getting a second id. V2 writes its value even when
    // it is 0; otherwise the result of EncodePropertyId decides whether a value follows.
    if (version == eUrlVersion2 || EncodePropertyId(out, id, !IsImplied(m_value))) {
      AppendValue(out, m_value);
    }
    FlagsToBase64(out, mask, orFlags);
  }
}

// The members are defined in this source file, so a new cell type needs a line here as well as its
// kTraits entry.
template class ValueHolder<std::int32_t>;
template class ValueHolder<std::uint32_t>;
template class ValueHolder<std::int16_t>;
template class ValueHolder<std::uint16_t>;
template class ValueHolder<std::int64_t>;
template class ValueHolder<float>;
template class ValueHolder<double>;
template class ValueHolder<bool>;
template class ValueHolder<SWCharString>;
template class ValueHolder<CORBA_Any>;

}  // namespace Veklibhelper500
