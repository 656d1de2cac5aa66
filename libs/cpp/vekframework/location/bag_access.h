#pragma once

#include <optional>

#include "platform/base/string.h"
#include "veklibhelper/propwireob.h"

namespace Veklibhelper500 {

// The empty text if the bag lacks the property. Takes no lock.
inline Nimbra500::SWCharString ReadText(const CWireObject& bag, int id) {
  Nimbra500::SWCharString text;
  bag.GetPropString(id, text);
  return text;
}

// Nothing if the bag lacks the property. Takes no lock.
inline std::optional<Nimbra500::SWCharString> FindText(const CWireObject& bag, int id) {
  Nimbra500::SWCharString text;
  if (!bag.GetPropString(id, text)) return std::nullopt;
  return text;
}

// For a bag that a peer has filled, and whose property may be read-only or of another kind.
void ReplaceProperty(CPropWireObject& bag, int id, const auto& value) {
  bag.RemoveLocalProperty(id);
  bag.SetProperty(id, value);
}

}  // namespace Veklibhelper500
