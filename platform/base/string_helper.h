#pragma once

#include "platform/base/containers.h"
#include "platform/base/export.h"
#include "platform/base/string.h"

namespace Nimbra500 {

// The fields between separators, empty ones included: always one more than there are separators.
VEK_API ZQArray<SWCharString> SplitString(WideText text, char16_t separator);
VEK_API ZQArray<SAnsiString> SplitString(NarrowText text, char separator);

// The non-empty pieces between any of the delimiters.
VEK_API ZQArray<SWCharString> SStrTok(WideText text, WideText delimiters);

// The items, as `operator<<` writes them, with `separator` between them.
SWCharString JoinStrings(const auto& items, WideText separator) {
  SWCharString joined;
  WideText before;
  for (const auto& item : items) joined << std::exchange(before, separator) << item;
  return joined;
}

struct VEK_API SStringHelper {
  // Replaces every occurrence, from the left, without searching what it has put in. An empty `what`
  // occurs nowhere.
  static void replaceSubString(SWCharString& text, WideText what, WideText replacement);

  static SWCharString convertSetToString(const auto& set, WideText separator = u", ") {
    return JoinStrings(set, separator);
  }
};

struct VEK_API SQueryString {
  // A pattern that matches `text` alone: each "%", "_" and "[" is wrapped in square brackets.
  static SWCharString WrapWildCardCharsFromString(WideText text);
};

// A text as a wide string on the wire carries it: up to its first null.
class SVEKString {
 public:
  explicit SVEKString(const SWCharString& text) : m_text(text.substr(0, text.find(u'\0'))) {}

  const char16_t* c_str() const { return m_text.c_str(); }
  std::u16string_view view() const { return m_text; }

 private:
  SWCharString m_text;
};

}  // namespace Nimbra500
