#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/base/clock.h"
#include "platform/base/containers.h"
#include "platform/base/export.h"
#include "platform/base/mutex.h"
#include "vekframework/IManagedService.h"
#include "vekframework/IServiceMgr.h"
#include "vekframework/ServiceKey.h"

namespace Veklibhelper500 {

class KeepAliveRound;
class OwnedLock;
class ServiceMgr;

// The service manager's table of logon sessions, and the timers that keep them alive. Hosts reach
// it through IServiceMgr. Any thread may call it.
//
// Sessions call it while they hold their own lock, so it never waits for theirs while it holds its
// own. It lives as long as any of them, and is their only way to the manager, which may end sooner.
class VEK_API ManagedSessions : public Nimbra500::CRefCount {
 public:
  using Text = Nimbra500::SWCharString;
  using SessionPtr = Nimbra500::CSmartRefCountPtr<ManagedSession>;

  // The milliseconds between pings of the sessions, agings of the caches, and pings of the servers.
  static constexpr std::int32_t PING_INTERVAL = 60000;
  static constexpr std::int32_t CACHEMGR_INTERVAL = 120000;
  static constexpr std::int32_t PINGSERVERS_INTERVAL = 288300;

  // `manager` is borrowed until `Close`, which its destructor must call. That expires every
  // session.
  explicit ManagedSessions(ServiceMgr* manager);
  void Close();

  // Null once the manager has lost its last reference.
  Nimbra500::CSmartRefCountPtr<ServiceMgr> Manager() const;

  // Requests share a session if they agree in central server, URI, kind and criteria. It keeps the
  // token of the first.
  Nimbra500::CSmartRefCountPtr<ManagedService> get(
      const Text& id, const Text& svc, ServerSpecPtr& spec, const Text& uri, const Text& token,
      const IManagedService::IHelperFactory& helperFactory);

  // The session stays.
  void remove(const Text& id, const Text& svc, const ServerSpecPtr& spec, const Text& uri);

  // For a session that has lost the server `spec`, and for one that has recovered. They take out
  // and put in the entry under the session's own central server and URI, unless another has it.
  void invalidate(const ServerSpecPtr& spec, const SessionPtr& session);
  void validate(const SessionPtr& session);

  void expireSession(const Text& uri, const ServerSpecPtr& spec);

  // Those that were asked for under `uri`, and those that have it since a relogon.
  void expireSessions(const Text& uri);

  void getServiceInfo(IServiceMgr::CookiesByServer* infos);

  // Runs the duties that are due, on this thread. Each is run by one caller per interval, and a
  // failure skips the rest. A server ping that a call's bound kept back is due at the next pulse,
  // which sends only what did not go. `IsPulseDue` takes no lock.
  void pulse(bool fromScanner);
  bool IsPulseDue() const;

  bool lock();
  [[nodiscard]] bool lockModify();
  void releaseLock();

  // Whether this thread's request has been sent to another server already, which happens only once.
  bool isServerRedirected() const;
  void setServerRedirected(bool isRedirected);
  bool canRedirectServer(const ServerSpecPtr& spec) const;

 protected:
  ~ManagedSessions() override;

 private:
  friend class ManagedSession;

  using ServersById = Nimbra500::ZQMap<Text, Text>;
  using IdsByServer = Nimbra500::ZQMap<Text, Nimbra500::ZQArray<Text>>;

  static ServiceKey createSessionKey(const ServerSpec& spec, const Text& uri);

  // Every session is enrolled for as long as it exists, whether or not the table has it.
  void Enrol(ManagedSession* session);
  void Withdraw(ManagedSession* session);
  Nimbra500::ZQArray<SessionPtr> EnrolledSessions() const;

  // The caller holds the lock.
  SessionPtr getSession(const ServiceKey& key) const;
  void putSession(const ServiceKey& key, const SessionPtr& session);

  SessionPtr FindSession(const ServiceKey& key);
  SessionPtr FindOrMakeSession(ServiceMgr& manager, ServerSpecPtr& spec, const Text& uri,
                               const Text& token);
  void expireSession(const ServiceKey& key);

  // In keep_alive.cpp.
  void PingSessions(ServiceMgr& manager);
  IdsByServer ListSessionIds(ServersById& moved);

  const std::unique_ptr<OwnedLock> m_lock;
  Nimbra500::ZQMap<ServiceKey, SessionPtr> m_sessions;  // One may have several keys.
  ServersById m_sessionServers;  // Who answered the last ping in place of a session's own server.

  mutable Nimbra500::Mutex m_linksMutex;  // Taken last.
  ServiceMgr* m_manager VEK_GUARDED_BY(m_linksMutex);
  Nimbra500::ZQSet<ManagedSession*> m_enrolled VEK_GUARDED_BY(m_linksMutex);

  // When each duty last fell due. Written under the mutex, which is taken last.
  Nimbra500::Mutex m_stampsMutex;
  std::atomic<Nimbra500::STime> m_pingStamp;
  std::atomic<Nimbra500::STime> m_cacheStamp;
  std::atomic<Nimbra500::STime> m_serverPingStamp;
  const std::unique_ptr<KeepAliveRound> m_serverPings;  // Of the interval that the stamp began.
};

}  // namespace Veklibhelper500
