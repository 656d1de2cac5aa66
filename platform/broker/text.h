#pragma once

#include <string_view>
#include <utility>

#include "platform/base/export.h"
#include "platform/broker/types.h"

// Texts that change owner in a call are made and freed with these functions alone. `alloc` gives an
// empty text with room for `length` units and a terminator. `dup` and `free` accept null.
VEK_API char* CORBA_string_alloc(CORBA_ULong length);
VEK_API char* CORBA_string_dup(const char* text);
VEK_API void CORBA_string_free(char* text);
VEK_API CORBA_WChar* CORBA_wstring_alloc(CORBA_ULong length);
VEK_API CORBA_WChar* CORBA_wstring_dup(const CORBA_WChar* text);
VEK_API void CORBA_wstring_free(CORBA_WChar* text);

// Owns one text, or none (null). It adopts a `Char*` and copies a `const Char*`.
template <class Char>
class OBTextVar {
 public:
  OBTextVar() = default;
  OBTextVar(Char* adopted) : m_text(adopted) {}
  OBTextVar(const Char* copied) : m_text(Copy(copied)) {}
  OBTextVar(const OBTextVar& other) : m_text(Copy(other.m_text)) {}
  OBTextVar(OBTextVar&& other) noexcept : m_text(other._retn()) {}
  ~OBTextVar() {
    if (m_text) Free(m_text);
  }

  OBTextVar& operator=(OBTextVar other) noexcept {
    std::swap(m_text, other.m_text);
    return *this;
  }

  operator const Char*() const { return m_text; }
  const Char* in() const { return m_text; }
  Char*& inout() { return m_text; }

  // Frees the text and gives the place for an out parameter.
  Char*& out() { return (*this = OBTextVar()).m_text; }

  // Hands the text to the caller.
  [[nodiscard]] Char* _retn() { return std::exchange(m_text, nullptr); }

  // Empty for null; the view's data is terminated.
  std::basic_string_view<Char> view() const { return m_text ? m_text : kEmpty; }

 private:
  static constexpr Char kEmpty[1] = {};

  static char* Copy(const char* text) { return text ? CORBA_string_dup(text) : nullptr; }
  static CORBA_WChar* Copy(const CORBA_WChar* text) {
    return text ? CORBA_wstring_dup(text) : nullptr;
  }
  static void Free(char* text) { CORBA_string_free(text); }
  static void Free(CORBA_WChar* text) { CORBA_wstring_free(text); }

  Char* m_text = nullptr;
};

using CORBA_String_var = OBTextVar<char>;
using CORBA_WString_var = OBTextVar<CORBA_WChar>;
