#pragma once

#include <string>

#include "support/captured_log.h"
#include "veklibhelper/wireob_holder.h"

namespace Veklibhelper500 {

inline constexpr auto kV1 = TypeHolder::eUrlVersion1;
inline constexpr auto kV2 = TypeHolder::eUrlVersion2;
inline constexpr auto kV3 = TypeHolder::eUrlVersion3;

inline constexpr int kDirtyBit = CWireObject::FlagOf(CWireObject::ePropDirty);
inline constexpr int kReadOnlyBit = CWireObject::FlagOf(CWireObject::ePropReadOnly);
inline constexpr int kBagBit = CWireObject::FlagOf(CWireObject::ePropBag);
inline constexpr int kDateBit = CWireObject::FlagOf(CWireObject::ePropDateTime);

// A version-3 bag, `levels` deep, that has on each level every kind that text can carry, under
// fixed, family and dynamic names, with flags and with strings that look like bag text.
CWireObject SampleBag(int levels = 3);

// Ids, kinds, flags and values of the whole tree. It does not go through the text writers.
std::string Describe(const CWireObject& bag);

inline TypeHolder::ConstPtr CellOf(const CWireObject& bag, int id) {
  TypeHolder::ConstPtr cell;
  bag.GetPropW(id, cell);
  return cell;
}

inline const WireObjectHolder& HolderOf(const CWireObject& bag, int id) {
  return dynamic_cast<const WireObjectHolder&>(*CellOf(bag, id));
}

}  // namespace Veklibhelper500
