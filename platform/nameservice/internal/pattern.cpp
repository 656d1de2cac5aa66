#include "platform/nameservice/internal/pattern.h"

namespace nameservice {

using namespace Nimbra500;

Pattern::Pattern(WideText text) {
  const SWCharString lower = SWCharString(text).lowerCased();
  for (std::size_t i = 0; i < lower.size(); ++i) {
    if (lower[i] == u'[' && lower.getAt(i + 2) == u']') {
      m_items.push_back(lower[i + 1]);
      i += 2;
    } else {
      m_items.push_back(lower[i] == u'%' ? kAnyText : lower[i] == u'_' ? kAnyCharacter : lower[i]);
    }
  }
}

bool Pattern::Matches(WideText text) const {
  const SWCharString lower = SWCharString(text).lowerCased();

  // fits[n]: the items so far match the first n characters.
  std::vector<bool> fits(lower.size() + 1);
  fits[0] = true;
  for (const char32_t item : m_items) {
    if (item == kAnyText) {
      for (std::size_t n = 1; n < fits.size(); ++n) fits[n] = fits[n] || fits[n - 1];
      continue;
    }
    for (std::size_t n = lower.size(); n > 0; --n) {
      fits[n] = fits[n - 1] && (item == kAnyCharacter || item == lower[n - 1]);
    }
    fits[0] = false;
  }
  return fits.back();
}

std::optional<SWCharString> Pattern::RestOf(const SWCharString& id) const {
  if (m_items.empty()) return id;
  if (Matches(id)) return SWCharString();
  for (std::size_t dot = id.find(u'.'); dot != id.npos; dot = id.find(u'.', dot + 1)) {
    if (Matches(id.view().substr(0, dot))) return id.substr(dot + 1);
  }
  return std::nullopt;
}

}  // namespace nameservice
