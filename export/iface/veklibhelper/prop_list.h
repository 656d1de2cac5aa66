#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/base/containers.h"
#include "platform/base/export.h"
#include "platform/base/plong.h"

namespace Veklibhelper500 {

// Property ids, in the order in which they were put in.
class VEK_API CPropList : public Nimbra500::ZQArray<PLong> {
 public:
  using ZQArray::ZQArray;
  CPropList() = default;
  CPropList(const CPropList&) = default;
  CPropList& operator=(const CPropList&) = default;
  virtual ~CPropList() = default;

  bool Find(int id) const { return std::find(begin(), end(), id) != end(); }
};

}  // namespace Veklibhelper500
