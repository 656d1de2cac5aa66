#include "platform/broker/internal/delegate.h"

#include "platform/broker/internal/upcall.h"

namespace broker {

Delegate::Delegate(CORBA_Object_skel& servant)
    : m_typeId(servant._OB_typeId()), m_count(servant._OB_weakCount()), m_servant(&servant) {}

OBObjVar<CORBA_Object_skel> Delegate::Share() {
  // The lock keeps the servant's memory, and so its count, from being freed while it is read.
  const std::lock_guard lock(m_mutex);
  return m_servant && m_count.TryAdd() ? m_servant : nullptr;
}

void Delegate::Withdraw() {
  const std::lock_guard lock(m_mutex);
  m_servant = nullptr;
}

CORBA::Boolean Delegate::_dispatch(omniCallHandle& call) {
  Dispatch(*this, call);
  return true;
}

}  // namespace broker
