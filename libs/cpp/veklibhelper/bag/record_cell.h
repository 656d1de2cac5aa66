#pragma once

#include "platform/base/string.h"
#include "veklibhelper/typeholder.h"
#include "veklibhelper/values/cell_slab.h"

namespace Veklibhelper500 {

// The cell of a V2 or V3 record, from its value and flags; a value cell comes from `slab` unless
// that is null. Null for a kind that has no cell, for a malformed number and when memory runs out.
TypeHolder::Ptr MakeRecordCell(Nimbra500::NarrowText value, Nimbra500::NarrowText flags,
                               TypeHolder::UrlVersion holderVersion, CellSlab* slab);

}  // namespace Veklibhelper500
