/*
 * Makes and frees narrow and wide texts as `new[]` arrays, so each text must go back through the
 * free function of its own character type.
 */
#include "platform/broker/text.h"

#include <algorithm>
#include <string>

namespace {

template <class Char>
Char* Allocate(std::size_t length) {
  Char* text = new Char[length + 1];
  // Terminating both ends makes the text read as empty at once, and keeps it terminated after the
  // caller has filled all `length` units.
  text[0] = text[length] = 0;
  return text;
}

template <class Char>
Char* Duplicate(const Char* text) {
  if (!text) return nullptr;
  const std::size_t length = std::char_traits<Char>::length(text);
  Char* copy = Allocate<Char>(length);
  std::copy_n(text, length, copy);
  return copy;
}

}  // namespace

char* CORBA_string_alloc(CORBA_ULong length) { return Allocate<char>(length); }
char* CORBA_string_dup(const char* text) { return Duplicate(text); }
void CORBA_string_free(char* text) { delete[] text; }

CORBA_WChar* CORBA_wstring_alloc(CORBA_ULong length) { return Allocate<CORBA_WChar>(length); }
CORBA_WChar* CORBA_wstring_dup(const CORBA_WChar* text) { return Duplicate(text); }
void CORBA_wstring_free(CORBA_WChar* text) { delete[] text; }
