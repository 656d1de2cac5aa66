#include "veklibhelper/bag/encrypted_scan.h"

#include <algorithm>
#include <string_view>

#include "platform/base/url_codec.h"
#include "veklibhelper/bag/nesting.h"
#include "veklibhelper/values/record_codec.h"

namespace Veklibhelper500 {

using namespace Nimbra500;

namespace {

template <class Char>
bool StartsWith(std::basic_string_view<Char> text, std::string_view prefix) {
  return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin());
}

bool IsDigit(int c) {
  const std::uint32_t value = RecordDigitValue(c);
  return value < 64 && kRecordDigits[value] == c;
}

// The second digit of a flags field holds bits 20-25, so the flag is its bit 3.
bool HasEncryptedBit(int secondDigit) {
  return IsDigit(secondDigit) && (RecordDigitValue(secondDigit) & 8);
}

bool EndsFlags(int c) { return c == 0 || c == '&' || c == '}' || c == '$'; }

template <class Char>
bool Scan(std::basic_string_view<Char> text, int depth);

template <class Char>
bool ScanStringValue(std::basic_string_view<Char> value, int depth) {
  SWCharString inner;
  return depth < kMaxNesting && IsBagText(value.data(), value.size(), true) &&
         CNameValuePairs::tryURLStrDecode(value, inner) && Scan(inner.view(), depth + 1);
}

template <class Char>
bool Scan(std::basic_string_view<Char> text, int depth) {
  constexpr Char kStringKindDigit = 'P';
  const std::size_t size = text.size();
  if (size <= 3) return false;
  const bool isV3 = StartsWith(text, "3&");

  std::size_t valueStart = size;
  for (std::size_t i = 0; i < size - 2; ++i) {
    if (text[i] == '=') valueStart = i + 1;
    if (text[i] != ',') continue;

    // The last digit is the kind, so the second one holds flags only if a third follows it.
    const std::size_t comma = i;
    if (comma < size - 3) {
      const bool hasBit = HasEncryptedBit(text[comma + 2]);
      if (hasBit && IsDigit(text[comma + 3])) return true;
      i += hasBit ? 3 : 2;
    }
    while (i < size && !EndsFlags(text[i])) ++i;

    const std::size_t digits = i - comma - 1;
    if (digits < 2 || (isV3 && digits > 5)) return false;
    if (text[i - 1] == kStringKindDigit && valueStart != size &&
        ScanStringValue(text.substr(valueStart, comma - valueStart), depth)) {
      return true;
    }
    valueStart = size;
  }
  return false;
}

}  // namespace

template <class Char>
bool IsBagText(const Char* text, std::size_t length, bool escaped) {
  const std::basic_string_view view(text, length);
  return escaped ? length >= 10 && StartsWith(view, "3%26") : length >= 6 && StartsWith(view, "3&");
}

template <class Char>
bool ScanTextForEncryptedFlag(const Char* text, std::size_t length) {
  return Scan(std::basic_string_view(text, length), 0);
}

template bool IsBagText(const char*, std::size_t, bool);
template bool IsBagText(const char16_t*, std::size_t, bool);
template bool ScanTextForEncryptedFlag(const char*, std::size_t);
template bool ScanTextForEncryptedFlag(const char16_t*, std::size_t);

}  // namespace Veklibhelper500
