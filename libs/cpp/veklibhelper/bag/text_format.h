#pragma once

#include <optional>
#include <string_view>

#include "platform/base/string.h"
#include "platform/base/trace.h"

// A bag's text takes one of three forms:
//   V3  3&2=7,03&5={3&3=abc,0P},2z      ids as keys; a zero, false or empty value is left out
//   V2  2:ZQ_ID=7,03&ZQ_NAME=abc,0P     names as keys
//   V1  wireob01://ZQ_ID=7,0,3          decimal flags and kind; a nested bag is an escaped value
namespace Veklibhelper500 {

inline constexpr std::string_view kV1Prefix = "wireob01://";
inline constexpr std::u16string_view kWideV1Prefix = u"wireob01://";

// Bag text is ASCII, so it changes width one character for one.
inline Nimbra500::SWCharString WidenBagText(Nimbra500::NarrowText text) {
  return Nimbra500::SWCharString().concatFromAsciiCharacters(text);
}
inline Nimbra500::SAsciiString NarrowBagText(Nimbra500::WideText text) {
  return Nimbra500::SAsciiString().concatFromAsciiCharacters(text);
}

// A nested bag's text that came as wide text, in UTF-8: the one conversion of every way in, since a
// host or a peer may have put the text together by hand. Null, with a report in the name of `door`,
// for a lone surrogate: no UTF-8 holds one, and text without it would be another bag.
inline std::optional<Nimbra500::SAsciiString> BagTextFromWide(Nimbra500::WideText text,
                                                              const char* door) {
  constexpr char kTraceSource[] = "wireob";
  Nimbra500::SAsciiString narrow;
  if (narrow.copyFrom(text)) return narrow;
  VEK_ASSERT(false, "%1 - property bag text with a lone surrogate refused!", door);
  return std::nullopt;
}

}  // namespace Veklibhelper500
