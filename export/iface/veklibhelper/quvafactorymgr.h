#pragma once

#include <cstdint>

#include "cosnaming/nsclient.h"
#include "idl/ImplServ.h"
#include "platform/base/containers.h"
#include "platform/base/export.h"
#include "platform/base/ref_count.h"
#include "platform/base/shared_library.h"
#include "platform/base/string.h"
#include "platform/broker/orb.h"
#include "platform/threads/monitor.h"
#include "veklibhelper/quvafactory_exception.h"
#include "veklibhelper/quvafactory_index.h"

namespace Veklibhelper500 {

class PingBatch;
class QUVASimpleFactoryMgrThread;

// The root of all contexts that servers are bound in.
inline constexpr char16_t MORVETH_VEK_SERVER_PREFIX[] = u"com.morveth.vek";

// How a host learns of factories that come and go, and has its say.
class VEK_API QUVASimpleFactoryMgrListener : public Nimbra500::CRefCount {
 public:
  // Whether a live factory may be added or, with `down`, a dead one removed. After a no, the next
  // pass asks again. `factory` is only lent.
  //
  // A pass that pings asks about every live entry that it finds, so two names that differ only in
  // case, or one server on two ports, are offered one after the other. Names ignore case in the
  // manager, so the last one admitted replaces the former, and a later removal is told once, by
  // that last name.
  //
  // It runs on the thread of the pass, which holds the manager's lock. It may call the manager, but
  // must not start, stop or destroy it, nor wait for another thread that calls it.
  virtual bool notify(const char16_t* name, ImplServ_QUVAFactory* factory, bool down) = 0;
};

// Keeps track of the live factories of one kind of server: those in the name service, and those
// that answer on the ports it is given.
//
//   QUVASimpleFactoryMgr manager(orb, u"job", u"names:2809", u"site", u"job servers");
//   manager.Start(listener);
//
// Any thread may call; passes run one at a time. A factory that does not answer within the
// registry's "PingServerTimeout" seconds (10 by default) counts as dead.
class VEK_API QUVASimpleFactoryMgr {
  using SWCharString = Nimbra500::SWCharString;

 public:
  using Factory = OBObjVar<ImplServ_QUVAFactory>;
  using ListenerPtr = Nimbra500::CSmartRefCountPtr<QUVASimpleFactoryMgrListener>;
  using Ports = Nimbra500::ZQArray<std::uint16_t>;
  using PortsByHost = Nimbra500::ZQMap<SWCharString, Ports>;

  struct HostPort {
    SWCharString host;
    std::uint16_t port = 0;
  };

  // With an empty `nameServerURI` only the ports are asked. `name` serves the traces.
  QUVASimpleFactoryMgr(CORBA_ORB* orb, const SWCharString& kind, const SWCharString& nameServerURI,
                       const SWCharString& targetContextName, const SWCharString& name);
  QUVASimpleFactoryMgr(const QUVASimpleFactoryMgr&) = delete;
  QUVASimpleFactoryMgr& operator=(const QUVASimpleFactoryMgr&) = delete;
  virtual ~QUVASimpleFactoryMgr();

  // Looks for factories once on this thread, and then keeps watch on one of its own. `listener` may
  // be null. Throws QUVASimpleFactoryException if the name-service client cannot be loaded or the
  // thread cannot be had; a name server that is down is no failure.
  virtual void Start(ListenerPtr listener);

  // Waits for the thread to finish its current step, and lets go of the name service and the
  // listener. The known factories stay known, and it can be started again.
  virtual void Stop();

  // Ends the thread's wait for its next cycle. A thread that is at work takes no notice.
  void RefreshServers();

  // See QUVASimpleFactoryMgrThread::set_sleeping_interval. It does nothing before `Start`.
  void SetRefreshServerTimer(std::int32_t milliseconds);

  // Replace the IOR ports of one host, or of all.
  void SetMachPorts(const SWCharString& host, const Ports& ports);
  void SetMachPorts(const PortsByHost& portsByHost);

  std::int32_t GetNumKnownServers() const;
  const SWCharString& GetName() const { return m_Name; }

  // Offers a factory to the listener. False if it is nil or dead, or the name is taken; true
  // otherwise, whatever the listener says.
  bool AddServer(const char16_t* name, ImplServ_QUVAFactory* factory);

  // The three steps of a cycle. New factories are named "<target context>.<id>" if they come from
  // the name service, and by their server's name if from a port. A synchronous pass calls each
  // factory in turn; the other sort first rules the unreachable ones out, all at once.
  void LocateNamingService();
  void SendPingToNewServers(bool synchronous);
  void SendPingToAllServers(bool synchronous);

  // One synchronous cycle, on this thread. The manager need not be started.
  void SyncServers();

  // Connects, unless `handle` is set already. A failure may set it too: either way the caller ends
  // it with `m_fn_NS_TermNameService`.
  static bool LocateNamingService(CORBA_ORB* orb, const char16_t* nameServerURI, void*& handle,
                                  bool forServer);

  // Sets `factory` to the first match, and is false unless that is a live factory.
  static bool ResolveNS(void* handle, const ID_Kind_Struct& context, const ID_Kind_Struct& pattern,
                        Factory& factory);

  // Asks an IOR port for its factory. `*result`, unless null, gets the code of `GetIOR`. Raises a
  // system exception for a reference that is malformed or whose object cannot be reached.
  static bool ResolveSocket(const HostPort& address, const char16_t* kind, CORBA_ORB* orb,
                            Factory& factory, SWCharString& serverName, std::int32_t* result);
  static bool ResolveSocket(const HostPort& address, const char16_t* kind, CORBA_ORB* orb,
                            Factory& factory);

  // The name-service client, which is loaded on first need and shared by all managers.
  static Nimbra500::CSharedLibrary m_orvask;
  static decltype(&NS_Release) m_fn_NS_Release;
  static decltype(&NS_FindNSItems) m_fn_NS_FindNSItems;
  static decltype(&NS_CheckValidity) m_fn_NS_CheckValidity;
  static decltype(&NS_InitNameService) m_fn_NS_InitNameService;
  static decltype(&NS_GetLastError) m_fn_NS_GetLastError;
  static decltype(&NS_TermNameService) m_fn_NS_TermNameService;

 protected:
  using ServDesc = QUVAFactoryIndex::ServDesc;

  void StartServerMonitoringThread();

  // The resolvers for an entry of the index, which is named after the pattern's id or the server.
  // An object that cannot be reached gives false.
  static bool ResolveNS(void* handle, const ID_Kind_Struct& context, const ID_Kind_Struct& pattern,
                        ServDesc& server);
  static bool ResolveSocket(const HostPort& address, const char16_t* kind, CORBA_ORB* orb,
                            ServDesc& server);

  QUVAFactoryIndex m_index;

 private:
  virtual void Init();
  void StopServerMonitoringThread();

  static bool ResolveNSHelper(void* handle, const ID_Kind_Struct& context,
                              const ID_Kind_Struct& pattern, Factory& factory);
  static bool ResolveSocketHelper(const HostPort& address, const char16_t* kind, CORBA_ORB* orb,
                                  Factory& factory, SWCharString& serverName, std::int32_t* result);

  // The caller of each of these holds the main lock.
  bool FindNewServers(bool synchronous);
  bool SearchNameService(PingBatch& batch);
  void ConsiderNamedServer(const Naming_Context_Info& item, PingBatch& batch);
  void SearchPorts(PingBatch& batch);
  void AdmitThoseUp(PingBatch& batch);
  bool DropDeadServers(bool synchronous);
  bool IsUpServer(const ServDesc& server) const;
  void InsertAndUpdateUpServer(const ServDesc& server);
  bool RemoveAndUpdateDownServer(const ServDesc& server);
  bool ListenerAllows(const ServDesc& server, bool down) const;

  const SWCharString m_Name;
  const SWCharString m_kind;
  const CORBA_ORB_var m_orb;
  const SWCharString m_nameServerURI;
  const SWCharString m_targetContextName;

  // Held for the length of a pass, and taken before any other lock here.
  Uvo1001206::JTCRecursiveMutex m_mainLock;
  void* m_hNameServer = nullptr;
  ListenerPtr m_listener;
  std::int16_t m_pingSeconds;

  Uvo1001206::JTCRecursiveMutex m_threadLock;
  Nimbra500::CSmartRefCountPtr<QUVASimpleFactoryMgrThread> m_hThread VEK_GUARDED_BY(m_threadLock);

  Uvo1001206::JTCRecursiveMutex m_portsLock;
  PortsByHost m_portsByHost VEK_GUARDED_BY(m_portsLock);
};

}  // namespace Veklibhelper500
