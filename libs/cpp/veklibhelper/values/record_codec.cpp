/*
 * Writes and reads the keys and flag words of bag records, taking names from the shared
 * `PropertyNameMap`. V2 keys are always escaped names; V3 keys are digits, except for dynamic ids,
 * which go by name.
 */
#include "veklibhelper/values/record_codec.h"

#include <algorithm>

#include "platform/base/trace.h"
#include "platform/base/url_codec.h"
#include "veklibhelper/typeholder.h"
#include "veklibhelper/values/property_name_map.h"

namespace Veklibhelper500 {

using namespace Nimbra500;

namespace {

SWCharString KeyName(int id) {
  return NameForWriting(id, "typeholder", "CWireObject::LookupProperty(id,name)");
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
  // The cast prints the flags as signed, so a word with bit 31 left in comes out negative.
  out << u',' << static_cast<std::int32_t>(flags) << u',' << kind;
}

void TypeHolder::AppendStringFlagKind(SWCharString& out, std::uint32_t mask) const {
  AppendV1Suffix(out, m_word & mask, getKind());
}

void TypeHolder::AppendStringFlagKind(SWCharString& out) const {
  AppendStringFlagKind(out, 0xFFFFFFFF);
}

void TypeHolder::Int32uToBase64(SAsciiString& out, std::uint32_t value) {
  // The first flag digit and the kind are always written: zero gives ",00", and (1 << 26) + 2
  // gives ",12".
  out.appendInPlace(kLongestFlags, [=](char* next) { return WriteFlagWord(next, value); });
}

std::uint32_t TypeHolder::Base64ToInt32u(const char* begin, const char* end) {
  return ReadFlagWord(begin, end);
}

void TypeHolder::FlagsToBase64(SAsciiString& out, std::uint32_t mask, std::uint32_t orFlags) const {
  // The mask comes last, so it also removes bits that `orFlags` brought in.
  Int32uToBase64(out, (m_word | orFlags) & mask);
}

bool TypeHolder::EncodePropertyId(SAsciiString& out, int id, bool hasValue) {
  id &= kPropertyIdMask;
  // A dynamic id means nothing outside this process, so its name is sent, and the "_" tells
  // `ReadRecordKey` to expect one.
  if (id >= kDynamicIdBase) {
    CNameValuePairs::URLStrEncodeAppend3(out << "&_", KeyName(id));
    if (hasValue) out << '=';
    return hasValue;
  }

  // Id 12 with a value becomes "&A=", and member 12 of family 2 becomes "&02A=".
  out.appendInPlace(kLongestIdKey, [=](char* next) { return WriteIdKey(next, id, hasValue); });
  return hasValue;
}

// Unlike `EncodePropertyId`, this puts "=" after every key.
void TypeHolder::EncodePropertyId_V2(SAsciiString& out, int id) {
  CNameValuePairs::URLStrEncodeAppend(out << '&', KeyName(id));
  out << '=';
}

int TypeHolder::DecodePropertyId(const char* begin, const char* end, UrlVersion textVersion) {
  return ReadRecordKey(begin, end, textVersion);
}

}  // namespace Veklibhelper500
