#pragma once

#include "platform/base/mutex.h"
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

  // From now on Share finds nothing. A servant's destructor calls this before its memory is freed.
  void Withdraw();

  CORBA::Boolean _dispatch(omniCallHandle& call) override;
  const char* _mostDerivedRepoId() override { return m_typeId; }

 private:
  const char* const m_typeId;
  const OBWeakCount m_count;
  Nimbra500::Mutex m_mutex;
  CORBA_Object_skel* m_servant VEK_GUARDED_BY(m_mutex);
};

}  // namespace broker
