/*
 * Finds connected servants by their address, to connect and disconnect them, and by the octets of
 * their first profile, to turn a reference back into a local servant. Both maps change under one
 * lock, while the slow activation runs outside it.
 */
#include "platform/broker/internal/servant_table.h"

namespace broker {
namespace {

// The view borrows the octets of `ior` and must not outlive them. At least one profile is
// required.
std::string_view FirstProfile(const IOP_IOR& ior) {
  const OBFixSeq<CORBA_Octet>& octets = ior.profiles[0].profile_data;
  return {reinterpret_cast<const char*>(octets.data()), octets.length()};
}

// A servant whose last reference has gone stays in the map until its destructor gets the lock.
// TryAdd fails for it, so the result is null, as for an unknown key.
template <class Map, class Key>
CORBA_Object_skel* ShareIfAlive(const Map& servants, const Key& key) {
  const auto found = servants.find(key);
  return found != servants.end() && found->second.count.TryAdd() ? found->second.servant : nullptr;
}

}  // namespace

ServantTable& ServantTable::Instance() {
  static auto* const table = new ServantTable;
  return *table;
}

std::shared_ptr<OBBinding> ServantTable::Connect(CORBA_Object_skel& servant) {
  std::unique_lock lock(m_mutex);
  return Enter(servant, lock).binding;
}

void ServantTable::ConnectAndKeep(CORBA_Object_skel& servant) {
  std::unique_lock lock(m_mutex);
  Entry& entry = Enter(servant, lock);
  if (!entry.kept) entry.kept = OBShare(&servant);
}

ServantTable::Entry& ServantTable::Enter(CORBA_Object_skel& servant,
                                         std::unique_lock<Nimbra500::Mutex>& lock) {
  // The lock is held on entry and on return but not in between, so the table may change during
  // this call.
  if (const auto found = m_entries.find(&servant); found != m_entries.end()) return found->second;

  // The first reference starts the listening, which is too slow to do under the lock.
  lock.unlock();
  PortableServer::Servant_var<Delegate> delegate = new Delegate(servant);
  Activation activation = Activate(*delegate);
  auto binding = std::make_shared<OBBinding>(std::move(activation.ior));
  lock.lock();

  const auto [place, isNew] =
      m_entries.try_emplace(&servant, Entry{binding, nullptr, delegate, activation.id});
  if (isNew) {
    m_byProfile.emplace(FirstProfile(binding->Ior()), Unheld{&servant, servant._OB_weakCount()});
  } else {
    // Another thread connected it meanwhile; the reference made here is never handed out.
    delegate->Withdraw();
    Deactivate(activation.id);
  }
  return place->second;
}

OBObjVar<CORBA_Object_skel> ServantTable::Disconnect(const CORBA_Object_skel& servant) {
  std::unique_lock lock(m_mutex);
  auto node = m_entries.extract(&servant);
  if (!node) return nullptr;
  m_byProfile.erase(FirstProfile(node.mapped().binding->Ior()));
  lock.unlock();
  // Requests that arrive from now on find no servant, whatever omniORB still holds.
  node.mapped().delegate->Withdraw();
  Deactivate(node.mapped().id);
  // Handed out after the unlock, because releasing a last reference runs the servant's destructor,
  // which takes the table's lock.
  return std::move(node.mapped().kept);
}

OBObjVar<CORBA_Object_skel> ServantTable::Find(const IOP_IOR& ior) {
  const std::lock_guard lock(m_mutex);
  return ShareIfAlive(m_byProfile, FirstProfile(ior));
}

}  // namespace broker
