#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "platform/base/string.h"
#include "veklibhelper/typeholder.h"
#include "veklibhelper/values/property_name_map.h"

// The digits of keys and flags in V2 and V3 records, and what else the writers of records share.
// Most of the codec itself is the static members of `TypeHolder`.
namespace Veklibhelper500 {

inline constexpr char kRecordDigits[] =
    "0123456789?@ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// The position of `c` in `kRecordDigits`. Any other character gives some value too.
constexpr std::uint32_t RecordDigitValue(int c) { return c - (c >= 'a' ? 59 : c >= '?' ? 53 : 48); }

// The same for each character, looked up: the digits of keys and flags are too mixed for a test of
// their ranges to be foreseen.
inline constexpr auto kRecordDigitValues = [] {
  std::array<std::uint32_t, 256> values{};
  for (int c = 0; c < 256; ++c) values[c] = RecordDigitValue(static_cast<char>(c));
  return values;
}();

inline std::uint32_t ReadRecordDigit(char c) {
  return kRecordDigitValues[static_cast<unsigned char>(c)];
}

inline constexpr int kDigitBits = 6;

// Where the digits of a flag word lie, but for the last one, which is the kind. The fourth, the
// version delta, is written only with all the others.
inline constexpr int kFlagShifts[] = {26, 20, 14, 6};

inline constexpr std::size_t kLongestIdKey = sizeof "&0Dzzzz=";
inline constexpr std::size_t kLongestFlags = sizeof ",zzzzz";

constexpr std::uint32_t SixBits(std::uint32_t value, int shift) { return (value >> shift) & 63; }
constexpr char DigitAt(std::uint32_t value, int shift) {
  return kRecordDigits[SixBits(value, shift)];
}

// These write what `TypeHolder::EncodePropertyId` and `TypeHolder::Int32uToBase64` do, inline for
// the writers of records, and give the end of what they wrote.

// "&", the key of an id below the dynamic ones and, if `hasValue`, "=". A plain number never begins
// with "0", which leaves that digit free to announce a family.
inline char* WriteIdKey(char* out, std::uint32_t id, bool hasValue) {
  *out++ = '&';
  const std::uint32_t family = id >> kFamilyShift;
  if (family == 1) {
    *out++ = '.';
  } else if (family > 1) {
    *out++ = '0';
    *out++ = kRecordDigits[family];
  }
  const std::uint32_t number = id & kMemberMask;
  for (int shift = kFamilyShift - kDigitBits; shift >= 0; shift -= kDigitBits) {
    if (number >> shift) *out++ = DigitAt(number, shift);
  }
  if (hasValue) *out++ = '=';
  return out;
}

// "," and the digits of a flag word. Zero digits before the kind are left out, but never the first.
inline char* WriteFlagWord(char* out, std::uint32_t value) {
  int count = std::size(kFlagShifts);
  while (count > 1 && SixBits(value, kFlagShifts[count - 1]) == 0) --count;
  *out++ = ',';
  for (int i = 0; i < count; ++i) *out++ = DigitAt(value, kFlagShifts[i]);
  *out++ = DigitAt(value, 0);
  return out;
}

// These read what `TypeHolder::Base64ToInt32u` and `TypeHolder::DecodePropertyId` do, inline for
// the reader of bag text, which calls them for every record.

inline std::uint32_t ReadFlagWord(const char* begin, const char* end) {
  // Most properties have no flag below bit 26.
  if (end - begin == 2) [[likely]] {
    return (ReadRecordDigit(begin[0]) << kFlagShifts[0]) + ReadRecordDigit(begin[1]);
  }
  if (begin == end) return 0;
  if (end - begin == 1) return ReadRecordDigit(*begin) << kFlagShifts[0];

  std::uint32_t value = ReadRecordDigit(end[-1]);
  const auto count = std::min(end - begin - 1, std::ssize(kFlagShifts));
  for (int i = 0; i < count; ++i) value += ReadRecordDigit(begin[i]) << kFlagShifts[i];
  return value;
}

// Whatever the characters, the id stays below the dynamic ones, which a peer cannot know.
inline int ReadIdDigits(const char* next, const char* end) {
  std::uint32_t family = 0;
  if (next != end && *next == '.') {
    family = 1;
    ++next;
  } else if (end - next >= 2 && *next == '0') {
    family = ReadRecordDigit(next[1]);
    next += 2;
  }
  std::uint32_t number = 0;
  for (; next != end; ++next) number = (number << kDigitBits) + ReadRecordDigit(*next);
  return static_cast<int>(((family << kFamilyShift) + (number & kMemberMask)) % kDynamicIdBase);
}

// The id of an escaped name, which is registered if it is new.
int ReadRecordName(const char* begin, const char* end);

inline int ReadRecordKey(const char* begin, const char* end, TypeHolder::UrlVersion textVersion) {
  if (textVersion < TypeHolder::eUrlVersion3) return ReadRecordName(begin, end);
  return begin != end && *begin == '_' ? ReadRecordName(begin + 1, end) : ReadIdDigits(begin, end);
}

// The name under which a writer puts out a property. For an id that has none, it reports `check` in
// the name of `source` and gives the empty text.
Nimbra500::SWCharString NameForWriting(int id, const char* source, const char* check);

// Appends the ",flags,kind" that ends a V1 record.
void AppendV1Suffix(Nimbra500::SWCharString& out, std::uint32_t flags, int kind);

}  // namespace Veklibhelper500
