#pragma once

#include <algorithm>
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

inline constexpr int kDigitBits = 6;

// Where the digits of a flag word lie, but for the last one, which is the kind. The fourth, the
// version delta, is written only with all the others.
inline constexpr int kFlagShifts[] = {26, 20, 14, 6};

// These read what `TypeHolder::Base64ToInt32u` and `TypeHolder::DecodePropertyId` do, inline for
// the reader of bag text, which calls them for every record.

inline std::uint32_t ReadFlagWord(const char* begin, const char* end) {
  // Most properties have no flag below bit 26.
  if (end - begin == 2) [[likely]] {
    return (RecordDigitValue(begin[0]) << kFlagShifts[0]) + RecordDigitValue(begin[1]);
  }
  if (begin == end) return 0;
  if (end - begin == 1) return RecordDigitValue(*begin) << kFlagShifts[0];

  std::uint32_t value = RecordDigitValue(end[-1]);
  const auto count = std::min(end - begin - 1, std::ssize(kFlagShifts));
  for (int i = 0; i < count; ++i) value += RecordDigitValue(begin[i]) << kFlagShifts[i];
  return value;
}

// Whatever the characters, the id stays below the dynamic ones, which a peer cannot know.
inline int ReadIdDigits(const char* next, const char* end) {
  std::uint32_t family = 0;
  if (next != end && *next == '.') {
    family = 1;
    ++next;
  } else if (end - next >= 2 && *next == '0') {
    family = RecordDigitValue(next[1]);
    next += 2;
  }
  std::uint32_t number = 0;
  for (; next != end; ++next) number = (number << kDigitBits) + RecordDigitValue(*next);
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
