#include "platform/broker/internal/delegate.h"

#include <thread>

#include "platform/broker/internal/upcall.h"

namespace broker {

Delegate::Delegate(CORBA_Object_skel& servant)
    : m_typeId(servant._OB_typeId()), m_count(servant._OB_weakCount()), m_servant(&servant) {}

VEK_HOT OBObjVar<CORBA_Object_skel> Delegate::Share() {
  ++m_readers;
  CORBA_Object_skel* const servant = m_servant.load();
  const bool isAlive = servant && m_count.TryAdd();
  --m_readers;
  return isAlive ? servant : nullptr;
}

void Delegate::Withdraw() {
  m_servant.store(nullptr);
  while (m_readers.load() != 0) std::this_thread::yield();
}

VEK_HOT CORBA::Boolean Delegate::_dispatch(omniCallHandle& call) {
  Dispatch(*this, call);
  return true;
}

}  // namespace broker
