#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/export.h"
#include "platform/base/format.h"
#include "platform/base/string.h"

namespace Nimbra500 {

// The texts that are shown to people, by id. They are built in (resource_texts.cpp), in English for
// every locale, and need no setting up. Any thread may call.
class VEK_API SResManager {
 public:
  // The text with its placeholders unfilled; empty for an unknown id. Locale 0 is the default one.
  static SWCharString LoadStringW(std::uint32_t id, std::uint32_t locale = 0);

  // Puts `text` in the place of the built-in one, for one locale or (0) for all, until `Terminate`.
  static void Override(std::uint32_t id, const SWCharString& text, std::uint32_t locale = 0);

  // An item of the library's version information: "FileVersion" or "ProductVersion", else empty.
  static SWCharString LoadFileInfo(WideText name);

  // The built-in texts are usable before the one and after the other; `Terminate` drops the
  // overrides. Neither can fail.
  static bool Initialize() { return true; }
  static bool Terminate();
};

// A resource text and the arguments for its "%1", "%2" and so on:
//
//   SWCharString text = (SResString(46310) << name).str();
//
// An unknown id gives a text that shows the id and the arguments.
class VEK_API SResString {
 public:
  explicit SResString(std::uint32_t id, std::uint32_t locale = 0) : m_id(id), m_locale(locale) {}

  SResString& operator<<(const STraceParameter& argument);
  SWCharString str() const;

 private:
  std::uint32_t m_id;
  std::uint32_t m_locale;
  std::vector<SAnsiString> m_arguments;
};

// The resource text in the default locale, filled with the arguments.
template <class... Args>
SWCharString ResourceText(std::uint32_t id, const Args&... arguments) {
  SResString text(id);
  return (text << ... << arguments).str();
}

}  // namespace Nimbra500
