#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/base/containers.h"
#include "platform/base/export.h"

namespace Veklibhelper500 {

// A 32-bit integer that starts at 0.
class PLong {
 public:
  constexpr PLong(std::int32_t value = 0) : m_value(value) {}
  constexpr operator std::int32_t() const { return m_value; }

 private:
  std::int32_t m_value;
};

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
