#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

#include "platform/base/command_line.h"
#include "platform/base/mutex.h"
#include "platform/threads/thread.h"
#include "vekframework/IServiceMgr.h"
#include "vekframework/ManagedSessions.h"
#include "vekframework/core/MRWLockHelper.h"
#include "vekframework/core/recovery.h"
#include "vekframework/location/ServerController.h"
#include "vekframework/location/manager_link.h"
#include "vekframework/services/ActiveScanner.h"
#include "vekframework/services/client_broker.h"

namespace Veklibhelper500 {

// Owns the session table, the server controller with the lock over its caches, and the scanner.
// Any thread may call it once `init` has succeeded.
//
// Its end expires all sessions, and so waits for the lock of each. The last reference must not go
// while its thread holds the table's lock, the cache lock, or the locks of two sessions.
class ServiceMgr : public ManagerLinkOn<IServiceMgr> {
 public:
  explicit ServiceMgr(Nimbra500::CParamLineArgs args = {});
  ~ServiceMgr() override;

  // To be called once. Failures are logged, not thrown.
  bool init();

  // Waits for a pass that is under way. From then on the proxies' callers do the scanner's work.
  void stopActiveScanner();

  OBObjVar<ImplServ_QUVAFactory> getQUVAFactory(const Text& uri, SpecPtr& spec) override;
  Text getQUVAFactoryIOR(SpecPtr& spec, const Text& uri) override;
  void getAdminServices(SpecPtr& spec, const Text& uri, bool adminOnly,
                        Nimbra500::ZQSet<Text>& services) override;
  CORBA_Object_var getUnmanagedService(const Text& svc, SpecPtr& spec, const Text& uri) override;
  Nimbra500::CSmartRefCountPtr<ManagedService> getManagedService(
      const Text& id, const Text& svc, SpecPtr& spec, const Text& uri, const Text& token,
      const IStubHelperFactory& helperFactory) override;
  void remove(const Text& id, const Text& svc, SpecPtr& spec, const Text& uri) override;
  void expireSessions(const Text& uri) override;
  void expireSession(const Text& uri, SpecPtr& spec) override;
  void clearServerInfo(SpecPtr& spec) override;
  void setBootstrapDirectory(const DirectoryPtr& directory) override;
  void setDirectory(const DirectoryPtr& directory) override;
  void addServerHandler(const Text& kind, const ServerHandlerPtr& handler) override;
  CORBA_ORB_var getORB() override { return m_broker.orb; }
  void getServiceInfo(CookiesByServer* cookies) override;

  // Does the keep-alive work that is due. While there is a scanner, only its own calls count.
  void pulse(bool fromScanner);

  bool lock() VEK_ACQUIRE_SHARED(m_cacheLock) override { return m_cacheLock.lock(); }
  [[nodiscard]] bool lockModify() VEK_ACQUIRE(m_cacheLock) override {
    return m_cacheLock.lockModify();
  }
  void releaseLock() VEK_RELEASE_GENERIC(m_cacheLock) override { m_cacheLock.releaseLock(); }

  // For the table and the sessions. ServerController says what each does.
  bool isServerKnown(const SpecPtr& spec);
  Text selectServer(SpecPtr& spec, const Text& uri);
  void redirectServer(SpecPtr& spec, const Text& uri);
  void invalidateServer(const SpecPtr& spec, const Text& uri);
  int serverValidity(const SpecPtr& spec);
  bool hasOnlyAged(const SpecPtr& spec);

  // A server that did not answer in time is marked failed, and counts as silent until the cache
  // holds it valid again. `SilenceCount` changes with each such mark and costs one atomic read, so
  // that a caller asks `isSilent` only after a change.
  //
  // `isSilent` never waits for the cache lock: while another thread holds or awaits the write
  // side, the handler's own mark answers in place of the cache.
  void noteSilentServer(const SpecPtr& spec) override;
  bool isSilent(const SpecPtr& spec);
  bool hasSilenceMark(const SpecPtr& spec) override { return m_controller->hasSilenceMark(spec); }
  // Whether it is silent by a mark made after `SilenceCount` gave `count`.
  bool hasFallenSilentSince(const SpecPtr& spec, std::uint64_t count);

  Nimbra500::ZQArray<Text> directoryRoute(const Text& dxn) override;
  static std::uint64_t SilenceCount() { return s_silenceCount.load(std::memory_order_acquire); }

  void manageCache(bool fromScanner);
  void pingDXN(const Text& dxn, const SeqSessionIds& ids, ServerController::MovedSessions& moved,
               ServerController::PingRound& round);
  void pingServers();
  bool getFailoverDXNs(const SpecPtr& spec, Nimbra500::ZQArray<Text>& members);

 private:
  using ServicesByServer = Nimbra500::ZQMap<Text, Nimbra500::ZQSet<Text>>;

  bool StartScannerIfWanted();
  Uvo1001206::JTCHandleT<ActiveScanner> Scanner() const;
  void shutdown();

  // In unmanaged_services.cpp.
  class FactoryRequest;
  OBObjVar<ImplServ_QUVAFactory> FindFactoryAfresh(SpecPtr& spec, const Text& uri);
  // Null for an empty reference. The narrow asks the server. A `timeout` in milliseconds bounds
  // the narrow and the calls of the factory; 0 keeps the process's own limit.
  OBObjVar<ImplServ_QUVAFactory> FactoryAt(const Text& ior, std::uint32_t timeout = 0);
  static CORBA_Object_var createService(ImplServ_QUVAFactory& factory, const Text& svc,
                                        const Text& session, ServerSpec& spec);

  // In admin_services.cpp.
  bool HasEntry(const ServicesByServer& map, const ServerSpec& spec);
  OBObjVar<ImplServ_QUVAFactory> RequireFactory(SpecPtr& spec, const Text& uri);
  void refreshHostedServices(SpecPtr& spec, const Text& uri);
  bool isServiceHosted(const Text& svc, SpecPtr& spec, const Text& uri);
  void refreshAdminServices(SpecPtr& spec, const Text& uri);

  const Nimbra500::CParamLineArgs m_args;
  ClientBroker m_broker;
  Nimbra500::CSmartRefCountPtr<ManagedSessions> m_sessions;
  Nimbra500::CSmartRefCountPtr<ServerController> m_controller;

  OwnedLock m_cacheLock;  // Guards these two as well. Their entries stay for good.
  ServicesByServer m_hostedServices;
  ServicesByServer m_adminServices;
  SingleFlight m_adminAsks;  // Of each server's administrator, by the server's name.

  struct SilenceMark {
    std::uint64_t count;  // Of all marks, when this one was made.
    SpecPtr spec;
    // Until the cache holds the server failed, which waits for the write side of its lock, the
    // cache cannot tell whether the server has answered since.
    bool isInCache = false;
  };
  // Whether the cache holds the server failed. The second says nothing while the lock is busy.
  bool IsHeldFailed(const SpecPtr& spec);
  std::optional<bool> CacheHoldsFailed(const SpecPtr& spec);
  // Drops the mark unless it has been made again since `count`.
  void DropSilence(const Text& key, std::uint64_t count);
  // Drops the marks of the servers that the cache no longer holds failed.
  void SweepSilences();

  Nimbra500::Mutex m_silentMutex;  // Held across no call.
  // Each silent server, by kind and name.
  Nimbra500::ZQMap<Text, SilenceMark> m_silent VEK_GUARDED_BY(m_silentMutex);
  static inline std::atomic<std::uint64_t> s_silenceCount = 0;

  mutable Nimbra500::Mutex m_scannerMutex;  // Taken last.
  Uvo1001206::JTCHandleT<ActiveScanner> m_activeScanner VEK_GUARDED_BY(m_scannerMutex);
};

}  // namespace Veklibhelper500
