/*
 * Counts references either in the object itself or, once a count is shared, in its owner; each
 * operation picks the same one, so the two never mix.
 */
#include "platform/broker/holders.h"

VEK_HOT bool OBWeakCount::TryAdd() const {
  CORBA_Long count = m_count->load(std::memory_order_relaxed);
  // A failed exchange reloads count, so a concurrent last release ends the loop at 0.
  while (count != 0 && !m_count->compare_exchange_weak(count, count + 1)) {
  }
  return count != 0;
}

OBRefCount::~OBRefCount() = default;

VEK_HOT void OBRefCount::_OB_incRef() const {
  if (m_owner) {
    m_owner->addRef();
  } else {
    m_count.fetch_add(1, std::memory_order_relaxed);
  }
}

VEK_HOT void OBRefCount::_OB_decRef() const {
  if (m_owner) {
    // Acquire and release order makes other threads' earlier writes visible before the delete.
    m_owner->release();
  } else if (m_count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete this;
  }
}

OBWeakCount OBRefCount::_OB_weakCount() const {
  return OBWeakCount(m_owner ? m_owner->Counter() : m_count);
}

CORBA_Long OBRefCount::_OB_getRef() const {
  return m_owner ? m_owner->GetRefCount() : m_count.load(std::memory_order_acquire);
}
