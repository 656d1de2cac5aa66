#pragma once

#include "veklibhelper/wireob.h"

namespace Veklibhelper500 {

// The one-bit filter names what to leave out: the cells whose `bit` equals `value`.
inline bool PassesBitFilter(const TypeHolder& cell, CWireObject::EnumPropOptions bit, bool value) {
  return bit == CWireObject::ePropAll || cell.isPropBitSet(bit) != value;
}

}  // namespace Veklibhelper500
