#include "platform/base/ref_count.h"

namespace Nimbra500 {

CRefCount::~CRefCount() = default;

std::int32_t CRefCount::addRef() const {
  return m_refCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::int32_t CRefCount::release() const {
  const std::int32_t remaining = DropRef();
  if (remaining == 0) delete this;
  return remaining;
}

bool CRefCount::TryAddRef() const {
  std::int32_t count = m_refCount.load(std::memory_order_relaxed);
  while (count > 0) {
    if (m_refCount.compare_exchange_weak(count, count + 1, std::memory_order_acquire)) return true;
  }
  return false;
}

}  // namespace Nimbra500
