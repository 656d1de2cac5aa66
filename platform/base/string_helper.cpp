/*
 * Cuts text into fields at separators, and builds new text with parts replaced or escaped. Both
 * ways of splitting share one loop; dropping empty fields is a step after it. Inputs are borrowed,
 * results own their text.
 */
#include "platform/base/string_helper.h"

namespace Nimbra500 {
namespace {

template <class Char>
ZQArray<SString_t<Char>> SplitAtAnyOf(TextView<Char> text, TextView<Char> separators) {
  ZQArray<SString_t<Char>> fields;
  for (std::size_t end; (end = text.find_first_of(separators)) != text.npos;) {
    fields.emplace_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  // What follows the last separator is a field even when empty: "a," gives "a" and "".
  fields.emplace_back(text);
  return fields;
}

}  // namespace

ZQArray<SWCharString> SplitString(WideText text, char16_t separator) {
  return SplitAtAnyOf(text, {&separator, &separator + 1});
}

ZQArray<SAnsiString> SplitString(NarrowText text, char separator) {
  return SplitAtAnyOf(text, {&separator, &separator + 1});
}

ZQArray<SWCharString> SStrTok(WideText text, WideText delimiters) {
  ZQArray<SWCharString> tokens = SplitAtAnyOf(text, delimiters);
  std::erase(tokens, SWCharString());
  return tokens;
}

void SStringHelper::replaceSubString(SWCharString& text, WideText what, WideText replacement) {
  // An empty text would be found at position 0 forever, never shortening the rest.
  if (what.empty()) return;
  SWCharString result;
  std::u16string_view rest = text;
  for (std::size_t found; (found = rest.find(what)) != rest.npos;) {
    result << rest.substr(0, found) << replacement;
    rest.remove_prefix(found + what.size());
  }
  // `text` must stay unchanged until here, because `rest` points into it.
  text = result << rest;
}

SWCharString SQueryString::WrapWildCardCharsFromString(WideText text) {
  SWCharString pattern;
  for (const char16_t c : text) {
    if (c == u'%' || c == u'_' || c == u'[') {
      // "5%_" becomes "5[%][_]".
      pattern << u'[' << c << u']';
    } else {
      pattern << c;
    }
  }
  return pattern;
}

}  // namespace Nimbra500
