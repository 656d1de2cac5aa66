#pragma once

#include <map>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "platform/base/mutex.h"
#include "platform/broker/internal/adapter.h"
#include "platform/broker/internal/binding.h"
#include "platform/broker/skeleton.h"

namespace broker {

// The connected servants. Any thread may use it. A servant's destructor takes the table's lock to
// withdraw it, so a look-up finds a servant that is alive, or none.
class ServantTable {
 public:
  // Never destroyed.
  static ServantTable& Instance();

  // Connects the servant unless it is, and gives its binding.
  std::shared_ptr<OBBinding> Connect(CORBA_Object_skel& servant);

  // The same, and holds a reference until the servant is disconnected.
  void ConnectAndKeep(CORBA_Object_skel& servant);

  // Gives the reference that the table held, if any, for the caller to release.
  OBObjVar<CORBA_Object_skel> Disconnect(const CORBA_Object_skel& servant);

  OBObjVar<CORBA_Object_skel> Find(const IOP_IOR& ior);

 private:
  // One connection of a servant, which requests reach through its delegate.
  struct Entry {
    std::shared_ptr<OBBinding> binding;
    OBObjVar<CORBA_Object_skel> kept;
    PortableServer::Servant_var<Delegate> delegate;
    PortableServer::ObjectId id;
  };

  struct Unheld {
    CORBA_Object_skel* servant;
    OBWeakCount count;
  };

  Entry& Enter(CORBA_Object_skel& servant, std::unique_lock<Nimbra500::Mutex>& lock)
      VEK_REQUIRES(m_mutex, lock);

  Nimbra500::Mutex m_mutex;
  std::unordered_map<const CORBA_Object_skel*, Entry> m_entries VEK_GUARDED_BY(m_mutex);
  // The keys are the octets of each binding's first profile.
  std::map<std::string_view, Unheld> m_byProfile VEK_GUARDED_BY(m_mutex);
};

}  // namespace broker
