#include "platform/base/ref_count.h"

namespace Nimbra500 {

CRefCount::~CRefCount() = default;

void CRefCount::AddRef() const { m_refCount.fetch_add(1, std::memory_order_relaxed); }

void CRefCount::Release() const {
  if (DropRef()) delete this;
}

bool CRefCount::TryAddRef() const {
  std::int32_t count = m_refCount.load(std::memory_order_relaxed);
  while (count > 0) {
    if (m_refCount.compare_exchange_weak(count, count + 1, std::memory_order_acquire)) return true;
  }
  return false;
}

}  // namespace Nimbra500
