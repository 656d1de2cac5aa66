#include "veklibhelper/values/record_codec.h"

#include <algorithm>

#include "platform/base/trace.h"
#include "platform/base/url_codec.h"
#include "veklibhelper/typeholder.h"
#include "veklibhelper/values/property_name_map.h"

namespace Veklibhelper500 {

using namespace Nimbra500;

namespace {

constexpr std::size_t kLongestIdKey = sizeof "&0Dzzzz=";
constexpr std::size_t kLongestFlags = sizeof ",zzzzz";

constexpr std::uint32_t SixBits(std::uint32_t value, int shift) { return (value >> shift) & 63; }
constexpr char DigitAt(std::uint32_t value, int shift) {
  return kRecordDigits[SixBits(value, shift)];
}

SWCharString KeyName(int id) {
  return NameForWriting(id, "typeholder", "CWireObject::LookupProperty(id,name)");
}

// A plain number never begins with "0", which leaves that digit free to announce a family.
char* WriteIdDigits(char* out, std::uint32_t id) {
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
  return out;
}

}  // namespace

int ReadRecordName(const char* begin, const char* end) {
  return PropertyNameMap::Shared().IdOf(CNameValuePairs::URLStrDecode(NarrowText(begin, end)));
}

SWCharString NameForWriting(int id, const char* source, const char* check) {
  SWCharStringCI name;
  if (!PropertyNameMap::Shared().NameOf(id, name)) SAssert(source, __LINE__, check);
  return name;
}

void AppendV1Suffix(SWCharString& out, std::uint32_t flags, int kind) {
  flags &= TypeHolder::BITMASK_PROPFLAGS | TypeHolder::BITMASK_UNUSED;
  out << u',' << static_cast<std::int32_t>(flags) << u',' << kind;
}

void TypeHolder::AppendStringFlagKind(SWCharString& out, std::uint32_t mask) const {
  AppendV1Suffix(out, m_word & mask, getKind());
}

void TypeHolder::AppendStringFlagKind(SWCharString& out) const {
  AppendStringFlagKind(out, 0xFFFFFFFF);
}

void TypeHolder::Int32uToBase64(SAsciiString& out, std::uint32_t value) {
  // Zero digits before the kind are left out, but never the first.
  int count = std::size(kFlagShifts);
  while (count > 1 && SixBits(value, kFlagShifts[count - 1]) == 0) --count;

  out.appendInPlace(kLongestFlags, [=](char* next) {
    *next++ = ',';
    for (int i = 0; i < count; ++i) *next++ = DigitAt(value, kFlagShifts[i]);
    *next++ = DigitAt(value, 0);
    return next;
  });
}

std::uint32_t TypeHolder::Base64ToInt32u(const char* begin, const char* end) {
  return ReadFlagWord(begin, end);
}

void TypeHolder::FlagsToBase64(SAsciiString& out, std::uint32_t mask, std::uint32_t orFlags) const {
  Int32uToBase64(out, (m_word | orFlags) & mask);
}

bool TypeHolder::EncodePropertyId(SAsciiString& out, int id, bool hasValue) {
  id &= kPropertyIdMask;
  if (id >= kDynamicIdBase) {
    CNameValuePairs::URLStrEncodeAppend3(out << "&_", KeyName(id));
    if (hasValue) out << '=';
    return hasValue;
  }

  out.appendInPlace(kLongestIdKey, [=](char* next) {
    *next++ = '&';
    next = WriteIdDigits(next, id);
    if (hasValue) *next++ = '=';
    return next;
  });
  return hasValue;
}

void TypeHolder::EncodePropertyId_V2(SAsciiString& out, int id) {
  CNameValuePairs::URLStrEncodeAppend(out << '&', KeyName(id));
  out << '=';
}

int TypeHolder::DecodePropertyId(const char* begin, const char* end, UrlVersion textVersion) {
  return ReadRecordKey(begin, end, textVersion);
}

}  // namespace Veklibhelper500
