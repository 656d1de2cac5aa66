#pragma once

#include <atomic>

#include "platform/broker/internal/omni.h"
#include "platform/broker/skeleton.h"

namespace broker {

// Stands for one connection of one of our servants in omniORB's table of active objects, which
// finds it from the key of each request. It is reference counted as omniORB's servants are, and
// omniORB holds it while requests for it run, which may be after the servant has gone. Any thread
// may use it.
class Delegate final : public PortableServer::ServantBase {
 public:
  explicit Delegate(CORBA_Object_skel& servant);

  // The servant with a reference for the caller; null once it is withdrawn or its last reference
  // has gone.
  OBObjVar<CORBA_Object_skel> Share();

  // From now on Share finds nothing. A servant's destructor calls this before its memory is freed;
  // it waits for any Share that may still be reading the servant's count, which takes no time.
  void Withdraw();

  CORBA::Boolean _dispatch(omniCallHandle& call) override;
  const char* _mostDerivedRepoId() override { return m_typeId; }

 private:
  const char* const m_typeId;
  const OBWeakCount m_count;
  // Share counts itself among the readers before it looks for the servant, and Withdraw clears the
  // servant before it waits for the readers to leave: either a reader finds no servant, or Withdraw
  // waits until that reader is done with the count. Every request reads these, so no lock is taken.
  std::atomic<CORBA_Object_skel*> m_servant;
  std::atomic<int> m_readers{0};
};

}  // namespace broker
