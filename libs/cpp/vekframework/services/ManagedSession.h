#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>

#include "platform/base/containers.h"
#include "platform/base/mutex.h"
#include "vekframework/IServiceMgr.h"
#include "vekframework/ManagedService.h"
#include "vekframework/ServiceKey.h"
#include "vekframework/core/MRWLockHelper.h"
#include "vekframework/core/recovery.h"

namespace Veklibhelper500 {

class ManagedSessions;
class ServiceMgr;

// One logon at a central server, and the services that were asked for under it. Any thread may call
// it. It and its services keep each other alive until it expires, at the latest with the manager.
//
// Locks nest in the order session, table, server cache. A server is chosen, a service made and a
// relogon sent by the holder of the session's write lock, so that one thread recovers and the
// others wait for its outcome. While it waits on the network, its hold is parked: the session's
// readers, and so the calls of its other services, go on, and its writers wait (see MRWLock).
class ManagedSession : public Nimbra500::CRefCount {
 public:
  using Text = Nimbra500::SWCharString;

  struct Logon {
    Text dxn;
    Text uri;
    Text token;  // "<central server>@<fail-over token>". Without one there is no relogon.
  };

  ManagedSession(ManagedSessions* table, const Text& dxn, const Text& uri, const Text& token);
  ~ManagedSession() override;

  bool lock() VEK_ACQUIRE_SHARED(m_lock) { return m_lock.lock(); }
  // Notes, for a thread that comes to wait, how many recoveries had found no central server.
  [[nodiscard]] bool lockModify() VEK_ACQUIRE(m_lock);
  void releaseLock() VEK_RELEASE_GENERIC(m_lock) { m_lock.releaseLock(); }

  // These never wait for the session's lock.
  bool isValid() const { return m_state == State::kValid; }
  bool isExpired() const { return m_state == State::kExpired; }
  void checkExpired() const;
  Logon GetLogon() const;
  Text getDXN() const { return GetLogon().dxn; }
  Text getURI() const { return GetLogon().uri; }
  Text getToken() const { return GetLogon().token; }
  ManagedSessions& Table() const { return *m_table; }

  // Ends the session for good, and lets go of its services.
  void expire();

  // The service for this request, made and validated if there is none. Never null.
  ManagedServicePtr get(const Text& id, const Text& svc, ServerSpecPtr& spec,
                        const IManagedService::IHelperFactory& helperFactory);

  // Gets `service` a new stub, preferably from another server if `allowReplace`. The caller holds
  // the write lock.
  void validateService(const ManagedServicePtr& service, bool allowReplace);

  // Drops the stubs of the spec's server, or of all that a central server answers for, and marks
  // that server as failed.
  void invalidate(const ServerSpecPtr& spec);

  // These remove the service under all of its keys.
  void remove(const ManagedServicePtr& service);
  void remove(const Text& id, const Text& svc, const ServerSpecPtr& spec);

  void getServiceInfo(IServiceMgr::CookiesByServer* infos);

 private:
  friend class ManagedService;  // Moves itself to another key.

  // A failed validation makes a session invalidated, and the recovery valid again. Nothing leads
  // away from expired, which `expire` enters without waiting for a recovery under way.
  enum class State : std::int32_t { kValid = 1, kInvalidated, kExpired };

  using ManagerPtr = Nimbra500::CSmartRefCountPtr<ServiceMgr>;
  using Search = std::function<void()>;  // For a server, which it notes in a spec.

  static ServiceKey KeyOf(const Text& id, const Text& svc, const ServerSpec& spec);
  static ServiceKey KeyOf(const ManagedService& service);

  // Throws as `checkExpired` does when the manager is gone.
  ManagerPtr Manager() const;
  [[noreturn]] void ThrowExpired() const;
  bool ChangeState(State from, State to) { return m_state.compare_exchange_strong(from, to); }

  // `findService` needs either side of the lock, and the rest the write side.
  ManagedServicePtr findService(const ServiceKey& key) const;
  void putService(const ServiceKey& key, const ManagedServicePtr& service);
  void putService(const ManagedServicePtr& service) { putService(KeyOf(*service), service); }
  ManagedServicePtr takeService(const ManagedService& service);
  ManagedServicePtr createService(ServerSpecPtr& spec, const Text& id, const Text& svc,
                                  const IManagedService::IHelperFactory& helperFactory);
  void SelectAnotherServer(ServerSpecPtr& spec, bool isCentral);
  void validateStatefulService(const ManagedServicePtr& service);
  [[noreturn]] void handleConnectionError(const ServerSpecPtr& spec,
                                          const VEKFrameworkException& cause);

  // A recovery of the central server's services that waited for the write side while another
  // recovery found no central server shares that failure, and makes no other; unless a recovery
  // that found one came after it, or the other ran out of time while this one has some left.
  void ShareCentralFailure(const ServerSpec& spec) const;
  // From within the handler of the failure.
  void NoteCentralFailure();
  void ForgetCentralFailure();

  // In session_recovery.cpp. All but `redirectServer` need the write side. Those that go to the
  // network hold no mutex of the session meanwhile.
  void validateInSession(const ManagedServicePtr& service) VEK_EXCLUDES(m_logonMutex);
  void DropServices();
  void AvoidSilentServer(ServerSpecPtr& spec, bool& isFirstTry);
  void FindServers(ManagedService& service, ServerSpecPtr& spec);
  void MarkRecovered();
  Text selectSessionServer(ServerSpecPtr& spec, const Text& uri) VEK_EXCLUDES(m_logonMutex);
  bool reconnectDXN(ServerSpecPtr& spec, const Text& dxn, int retries, bool tryFailover)
      VEK_EXCLUDES(m_logonMutex);
  void Relogon(ServerSpec& spec, const Text& dxn) VEK_EXCLUDES(m_logonMutex);
  void ProbeCentralServer(const ServerSpec& spec, const Text& dxn) VEK_EXCLUDES(m_logonMutex);
  void NoteSilentCentralServer(const ServerSpec& spec, const Text& dxn);
  bool ReconnectAtMembers(ServerSpecPtr& spec, int retries) VEK_EXCLUDES(m_logonMutex);
  static Text getRedirectHint(const VEK_vek_abuse& refusal);
  void redirectServer(ServerSpecPtr& spec) VEK_EXCLUDES(m_logonMutex);
  Text SelectThroughLiveDXN(ServerSpecPtr& spec);
  bool FailsForLackOfDXN(const ServerSpec& spec, const Search& search);
  bool HasCentralServerFailed(const ServerSpec& spec);
  void RetryAtLiveDXN(ServerSpecPtr& spec, const Search& search);
  void recoverDXN(const ServerSpecPtr& spec) VEK_EXCLUDES(m_logonMutex);
  void rebindToDXN();

  const Nimbra500::CSmartRefCountPtr<ManagedSessions> m_table;
  std::atomic<State> m_state = State::kValid;

  OwnedLock m_lock;
  Nimbra500::ZQMap<ServiceKey, ManagedServicePtr> m_services;  // One may have several keys.
  std::uint32_t m_idCounter = 0;
  std::atomic<std::uint64_t> m_centralFailures = 0;
  SharedFailure m_centralFailure;  // The latest of them. Guarded by the write side.

  mutable Nimbra500::Mutex m_logonMutex;  // Taken last. Writers hold the session's write lock too.
  Logon m_logon VEK_GUARDED_BY(m_logonMutex);
};

using SessionPtr = Nimbra500::CSmartRefCountPtr<ManagedSession>;

}  // namespace Veklibhelper500
