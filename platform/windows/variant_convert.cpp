#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "platform/base/date_time.h"
#include "platform/base/string.h"
#include "platform/windows/internal/storage.h"
#include "platform/windows/variant.h"

using namespace Nimbra500;

namespace {

// Holds every 64-bit integer and every double exactly, so one conversion serves all pairs of types.
using Number = long double;
static_assert(std::numeric_limits<Number>::digits >= 64);

constexpr Number kCurrencyScale = 10000;

// The days just outside the years 100 to 9999.
constexpr Number kBeforeFirstDate = -657435;
constexpr Number kAfterLastDate = 2958466;

// Calls `use` with the member that holds the value, if the type is a plain integer or real.
bool VisitPlainNumber(auto& value, auto use) {
  // clang-format off
  switch (value.vt) {
    case VT_I1:   use(value.cVal);    return true;
    case VT_UI1:  use(value.bVal);    return true;
    case VT_I2:   use(value.iVal);    return true;
    case VT_UI2:  use(value.uiVal);   return true;
    case VT_I4:   use(value.lVal);    return true;
    case VT_UI4:  use(value.ulVal);   return true;
    case VT_INT:  use(value.intVal);  return true;
    case VT_UINT: use(value.uintVal); return true;
    case VT_I8:   use(value.llVal);   return true;
    case VT_UI8:  use(value.ullVal);  return true;
    case VT_R4:   use(value.fltVal);  return true;
    case VT_R8:   use(value.dblVal);  return true;
    default:                          return false;
  }
  // clang-format on
}

std::optional<Number> NumberIn(const VARIANT& value) {
  if (value.vt == VT_EMPTY) return 0;
  if (value.vt == VT_BOOL) return value.boolVal ? -1 : 0;
  if (value.vt == VT_DATE) return value.date;
  if (value.vt == VT_CY) return value.cyVal.int64 / kCurrencyScale;
  std::optional<Number> number;
  VisitPlainNumber(value, [&](auto member) { number = member; });
  return number;
}

template <class T>
HRESULT Narrow(Number number, T& member) {
  using Limits = std::numeric_limits<T>;
  if constexpr (Limits::is_integer) {
    number -= std::remainder(number, Number{1});  // To nearest, halves to even.
    if (!(number >= Limits::min() && number <= Limits::max())) return DISP_E_OVERFLOW;
  } else if (std::isfinite(number) && std::isinf(static_cast<T>(number))) {
    return DISP_E_OVERFLOW;
  }
  member = static_cast<T>(number);
  return S_OK;
}

// The Store functions fill `target`, whose type is already set.

HRESULT StoreNumber(Number number, VARIANT& target) {
  if (target.vt == VT_BOOL) {
    target.boolVal = number != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  if (target.vt == VT_DATE) {
    if (!(number > kBeforeFirstDate && number < kAfterLastDate)) return DISP_E_OVERFLOW;
    return Narrow(number, target.date);
  }
  if (target.vt == VT_CY) return Narrow(number * kCurrencyScale, target.cyVal.int64);
  HRESULT result = DISP_E_TYPEMISMATCH;
  VisitPlainNumber(target, [&](auto& member) { result = Narrow(number, member); });
  return result;
}

// True has every bit set, in the unsigned types too.
HRESULT StoreBoolean(bool value, VARIANT& target) {
  const int bits = value ? -1 : 0;
  return VisitPlainNumber(target, [&](auto& member) { member = bits; }) ? S_OK
                                                                        : StoreNumber(bits, target);
}

template <class T>
std::errc ReadWhole(std::string_view text, Number& number) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  number = value;
  return end == text.data() + text.size() ? error : std::errc::invalid_argument;
}

HRESULT StoreNumberText(std::string_view text, VARIANT& target) {
  if (text.starts_with('+') && !text.starts_with("+-")) text.remove_prefix(1);
  Number number = 0;
  std::errc error = ReadWhole<std::int64_t>(text, number);
  if (error != std::errc()) error = ReadWhole<std::uint64_t>(text, number);
  if (error != std::errc()) error = ReadWhole<double>(text, number);
  if (error == std::errc()) return StoreNumber(number, target);
  return error == std::errc::result_out_of_range ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH;
}

// A day, with or without a time.
HRESULT StoreDateText(const SAnsiString& text, VARIANT& target) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, length = 0;
  std::sscanf(text.c_str(), "%4d-%2d-%2d%n %2d:%2d:%2d%n", &year, &month, &day, &length, &hour,
              &minute, &second, &length);
  const SDateTime moment(year, month, day, hour, minute, second, STimeZone::TZ_UTC());
  if (static_cast<std::size_t>(length) != text.size() || !moment.IsValid()) {
    return DISP_E_TYPEMISMATCH;
  }
  return StoreNumber(zqcSDateTimeToDATE(moment, STimeZone::TZ_UTC()), target);
}

HRESULT StoreFromText(const OLECHAR* source, VARIANT& target) {
  const SAnsiString text = ToSAnsiString(Trim(BstrView(source)));
  if (target.vt == VT_DATE) return StoreDateText(text, target);
  if (target.vt == VT_BOOL && text.equalsNoCase("true")) return StoreBoolean(true, target);
  if (target.vt == VT_BOOL && text.equalsNoCase("false")) return StoreBoolean(false, target);
  return StoreNumberText(text, target);
}

SWCharString ShortestText(auto number) {
  char digits[32];
  return ToSWCharString({digits, std::to_chars(digits, std::end(digits), number).ptr});
}

HRESULT StoreAsText(const VARIANT& source, VARIANT& target) {
  SWCharString text;
  if (source.vt == VT_DATE) {
    const STimeZone& utc = STimeZone::TZ_UTC();
    text = zqcDATEToSDateTime(source.date, utc).Format(u"yyyy-MM-dd HH:mm:ss", utc);
    if (text.empty()) return DISP_E_OVERFLOW;
  } else if (source.vt == VT_BOOL || source.vt == VT_CY) {
    text = ShortestText(static_cast<double>(*NumberIn(source)));
  } else if (source.vt != VT_EMPTY &&
             !VisitPlainNumber(source, [&](auto member) { text = ShortestText(member); })) {
    return DISP_E_TYPEMISMATCH;
  }
  target.bstrVal = SysAllocString(text.c_str());
  return target.bstrVal ? S_OK : E_OUTOFMEMORY;
}

HRESULT StoreConverted(const VARIANT& source, VARIANT& target) {
  if (target.vt == VT_BSTR) return StoreAsText(source, target);
  if (source.vt == VT_BSTR) return StoreFromText(source.bstrVal, target);
  if (source.vt == VT_BOOL) return StoreBoolean(source.boolVal != 0, target);
  const std::optional<Number> number = NumberIn(source);
  return number ? StoreNumber(*number, target) : DISP_E_TYPEMISMATCH;
}

HRESULT ToComparison(std::partial_ordering order) {
  return order < 0 ? VARCMP_LT : order > 0 ? VARCMP_GT : order == 0 ? VARCMP_EQ : VARCMP_NULL;
}

bool ReadsAsText(const VARIANT& value) { return value.vt == VT_BSTR || value.vt == VT_EMPTY; }

std::u16string_view TextIn(const VARIANT& value) {
  return BstrView(value.vt == VT_BSTR ? value.bstrVal : nullptr);
}

HRESULT Compare(const VARIANT& left, const VARIANT& right) {
  if (left.vt == VT_NULL || right.vt == VT_NULL) return VARCMP_NULL;
  if (ReadsAsText(left) && ReadsAsText(right)) return ToComparison(TextIn(left) <=> TextIn(right));

  const std::optional<Number> leftNumber = NumberIn(left);
  const std::optional<Number> rightNumber = NumberIn(right);
  if (leftNumber && rightNumber) return ToComparison(*leftNumber <=> *rightNumber);
  if (leftNumber && right.vt == VT_BSTR) return VARCMP_LT;
  if (rightNumber && left.vt == VT_BSTR) return VARCMP_GT;
  return DISP_E_TYPEMISMATCH;
}

}  // namespace

HRESULT VariantChangeType(VARIANT* target, const VARIANT* source, std::uint16_t, VARTYPE type) {
  if (!target || !source) return E_INVALIDARG;
  VARIANT value;
  HRESULT result = Automation::Dereference(*source, value);
  if (FAILED(result)) return result;
  if (value.vt == type) return VariantCopy(target, &value);

  ScopedVariant converted;
  converted.vt = type;
  if (type != VT_EMPTY && type != VT_NULL) result = StoreConverted(value, converted);
  return FAILED(result) ? result : Automation::MoveInto(*target, converted);
}

HRESULT VarCmp(const VARIANT* left, const VARIANT* right, LCID, std::uint32_t) {
  if (!left || !right) return E_INVALIDARG;
  VARIANT leftValue;
  VARIANT rightValue;
  HRESULT result = Automation::Dereference(*left, leftValue);
  if (SUCCEEDED(result)) result = Automation::Dereference(*right, rightValue);
  return FAILED(result) ? result : Compare(leftValue, rightValue);
}
