#pragma once

#include <string_view>

#include "platform/base/string.h"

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

// The same by way of UTF-8, for text that a host or a peer may have put together by hand. Empty if
// it has a lone surrogate.
inline Nimbra500::SAsciiString BagTextInUtf8(Nimbra500::WideText text) {
  Nimbra500::SAsciiString narrow;
  narrow.copyFrom(text);
  return narrow;
}

}  // namespace Veklibhelper500
