#pragma once

#include <optional>
#include <vector>

#include "platform/base/string.h"

namespace nameservice {

// A search pattern that ignores case: "%" is any text, "_" any character, "[c]" the character c.
class Pattern {
 public:
  explicit Pattern(Nimbra500::WideText text);

  bool Matches(Nimbra500::WideText text) const;

  // If the pattern matches the dotted `id` up to one of its dots, the rest after that dot; if it
  // matches all of it, the empty text. The empty pattern leaves every id whole.
  std::optional<Nimbra500::SWCharString> RestOf(const Nimbra500::SWCharString& id) const;

 private:
  // Beyond the characters, which stand for themselves.
  static constexpr char32_t kAnyText = 0x110000;
  static constexpr char32_t kAnyCharacter = 0x110001;

  std::vector<char32_t> m_items;
};

}  // namespace nameservice
