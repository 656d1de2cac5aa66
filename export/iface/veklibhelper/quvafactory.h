#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "cosnaming/nsclient.h"
#include "idl/ImplServ_skel.h"
#include "platform/base/condition.h"
#include "platform/base/critical_section.h"
#include "platform/base/date_time.h"
#include "platform/base/export.h"
#include "platform/base/interlocked.h"
#include "platform/base/ref_count.h"
#include "platform/base/shared_library.h"
#include "platform/base/string.h"
#include "platform/broker/orb.h"
#include "veklibhelper/quvafactory_exception.h"

namespace Veklibhelper500 {

class ListeningPortReport;
class QUVAPortListener;
class QUVASimpleFactoryNSThread;

// The file name of the name-service client module, which lies beside this library.
VEK_API Nimbra500::SWCharString GetNameServiceLibraryFileName();

// The one object that a server process publishes: in the name service, on a TCP port that hands out
// its reference, or both. A server derives from it to supply its services.
//
//   OBObjVar<MyFactory> factory = new MyFactory(orb, ...);
//   factory->startServer();
//
// It lives on the heap and is counted. Being published does not keep it alive: the last release
// withdraws it, on whichever thread that is. Any thread may call it.
class VEK_API QUVASimpleFactory : public virtual ImplServ_QUVAFactory_skel {
 protected:
  using SWCharString = Nimbra500::SWCharString;

 public:
  enum BindFactoryResults { kAlreadyBound, kNoCommunication, kInvalidName, kBound };

  // The code of `killServer` that asks the hosting server to stop.
  static constexpr CORBA_UShort kGracefulStop = 0xFFFF;

  // With `bind` and a name, the factory is to be bound as {name, kind} in `parentContextId`.
  //
  // `requestPort` is a number, or "service[:default]" for a service of the system's table; a text
  // that gives no number means no port. The interfaces are the hosts or addresses at which that
  // port listens. With neither it listens everywhere; with one, only in that family, except that a
  // host name given for IPv4 serves both. The extra texts are only kept.
  QUVASimpleFactory(CORBA_ORB* orb, const SWCharString& name, const SWCharString& kind,
                    const SWCharString& nameServerUri, const SWCharString& parentContextId,
                    const SWCharString& ipv4Interface, const SWCharString& ipv6Interface,
                    const SWCharString& requestPort, const SWCharString& extraText1,
                    const SWCharString& extraText2, bool bind);
  ~QUVASimpleFactory() override;

  // Binds the factory and opens the request port. A name service that cannot be reached is no
  // error: a thread goes on trying, and shuts the hosting server down if it is refused the name.
  //
  // Throws QUVASimpleFactoryException, or CORBA_COMM_FAILURE if the broker cannot listen. It may
  // then be called again; a binding that was made stays. It waits for the starts and withdrawals
  // asked for before it, and those asked for after it wait for it.
  void startServer() VEK_EXCLUDES(m_publicationLock);

  void initialize() {}

  // 0 for none.
  std::uint16_t portNumber() const { return m_requestPort; }
  Nimbra500::SDateTime getStartTimeInternal() const { return m_startTime; }

  // A new factory is disabled. The flag is the host's to heed.
  virtual void disableServer(bool disabled);
  bool isDisabled() const;

  virtual void setServerToken(const SWCharString& token);
  SWCharString getServerToken() const;

  // Ask the name service. False, with an assertion and `name` left alone, if it does not answer or
  // this factory does not use it, or no longer: a withdrawal under way has taken the name service
  // away. They wait for no start or withdrawal, and none waits for them.
  bool getDXNName(SWCharString& name) const VEK_EXCLUDES(m_publicationLock);
  bool getClusterName(SWCharString& name) const VEK_EXCLUDES(m_publicationLock);

  // What every server answers alike. It is ready unless `startServer` was refused the name.
  CORBA_WChar* versionInfo() override;
  CORBA_WChar* getVersion() override;
  CORBA_WChar* startTime() override;
  CORBA_Boolean isServerReady() override;

  // With `kGracefulStop`, has another thread stop the hosting ZQServer and then, if that has the
  // option "stoptimeoutsec", kill the process after so many seconds. Any other code withdraws the
  // factory at once: its port, its name and its reference cease to work. Any caller may do either.
  // A withdrawal waits for a start under way, and then undoes it.
  void killServer(CORBA_UShort code) override;

  // What only a concrete server can answer. Here each raises connection_failure.
  CORBA_Object* newService(const CORBA_WChar* serviceName, const CORBA_WChar* sessionUri) override;
  CORBA_Object* newBrowser(const CORBA_WChar* browserName, const CORBA_WChar* sessionUri) override;
  SeqObjects* newServices(const VEK_SeqNames& serviceNames,
                          const VEK_SeqNames& sessionUris) override;
  VEK_SeqNames* getServices() override;
  CORBA_Float getVEKSchema() override;
  CORBA_Float getServiceSchema(const CORBA_WChar* serviceName) override;
  CORBA_Boolean isServerShutdownPending() override;
  CORBA_Boolean isShareable() override;
  CORBA_Boolean isTerminateOnIdle() override;
  CORBA_Long maxConnects() override;
  CORBA_Long currentConnects() override;

  // For a host that has a name-service handle of its own; the bool is not used. Neither throws.
  // Without a handle, or before any `startServer` has loaded the client, they assert and fail.
  static BindFactoryResults BindFactory(void* nameServer, bool, const char16_t* name,
                                        const char16_t* kind, const char16_t* parentContextId,
                                        ImplServ_QUVAFactory* factory);
  static bool UnbindFactory(void* nameServer, const char16_t* name, const char16_t* kind,
                            const char16_t* parentContextId);

  // Does nothing.
  static bool GetNamingContext(void*, const char16_t*, void*&) { return true; }

  // Splits "host", "port" or "host:port". What the text lacks is left alone. A text with nothing
  // but digits before its first colon, "::1" too, goes whole into `port`.
  static void GetInterfaceName(const char16_t* text, SWCharString& host, SWCharString& port);

  // The name-service client. The pointers are null until the first `startServer` has loaded it.
  static Nimbra500::CSharedLibrary m_orvask;
  static decltype(&NS_DuplicateNameService) m_fn_NS_DuplicateNameService;
  static decltype(&NS_InitNameService) m_fn_NS_InitNameService;
  static decltype(&NS_GetLastError) m_fn_NS_GetLastError;
  static decltype(&NS_TermNameService) m_fn_NS_TermNameService;
  static decltype(&NS_ReleaseNameService) m_fn_NS_ReleaseNameService;
  static decltype(&NS_Register) m_fn_NS_Register;
  static decltype(&NS_Unregister) m_fn_NS_Unregister;
  static decltype(&NS_Reconnect) m_fn_NS_Reconnect;

 private:
  // The request port in one address family.
  struct Stack {
    std::uint16_t family;
    SWCharString interface;
    Nimbra500::CSmartRefCountPtr<QUVAPortListener> listener;
  };

  // The name service. Those that change what is published run in a turn.
  void LoadNameServiceClient() const;
  void BindInNameService() VEK_EXCLUDES(m_publicationLock);
  bool ConnectToNameService(SWCharString& reason) VEK_EXCLUDES(m_publicationLock);
  void StartRebindThread() VEK_EXCLUDES(m_publicationLock);
  void StopRebindThread();
  void LeaveNameService() VEK_EXCLUDES(m_publicationLock);
  bool AskNameService(const char* caller, const char* function, SWCharString& answer) const
      VEK_EXCLUDES(m_publicationLock);
  void* PublishedHandle() const VEK_EXCLUDES(m_publicationLock);

  // The request port.
  void OpenRequestPort();
  void BindListeners(ListeningPortReport& report);
  void DropUnrequestedListener(const ListeningPortReport& report);
  void StartListeners();
  bool createSocketThread(Stack& stack, const SWCharString& ior) const;
  static void stopListener(Stack& stack);

  void terminateWorkerThreads();

  const CORBA_ORB_var m_orb;
  const SWCharString m_name;
  const SWCharString m_kind;
  const SWCharString m_parentContextId;
  const SWCharString m_extraText1;
  const SWCharString m_extraText2;
  const std::uint16_t m_requestPort;
  const bool m_bind;
  const Nimbra500::SDateTime m_startTime;
  SWCharString m_nameServerRoute;  // Can hold a password.
  SWCharString m_nameServerAddress;

  std::atomic<bool> m_notReady = false;
  Nimbra500::SInterlockedInt32s m_disabled = 1;

  Nimbra500::CS_Wrapper m_tokenLock;
  SWCharString m_serverToken VEK_GUARDED_BY(m_tokenLock);

  // A peer that has found the name may call `killServer` while `startServer` is still at work. So
  // starts and withdrawals take turns, in the order in which they came, and the last one stays: a
  // withdrawal waits for the start before it. They wait on the condition, not on the lock, and ask
  // the name service with the lock let go.
  class Turn;
  mutable Nimbra500::CS_Wrapper m_publicationLock;  // Held across no call.
  Nimbra500::Condition m_turnEnded;
  std::uint64_t m_turnsTaken VEK_GUARDED_BY(m_publicationLock) = 0;
  std::uint64_t m_turnsEnded VEK_GUARDED_BY(m_publicationLock) = 0;
  std::thread::id m_turnHolder VEK_GUARDED_BY(m_publicationLock);
  int m_turnDepth VEK_GUARDED_BY(m_publicationLock) = 0;  // It may start or stop again within.

  // Published under the lock by the holder of the turn, who alone calls the name service through
  // it. Others ask through a duplicate.
  void* m_hNameServer VEK_GUARDED_BY(m_publicationLock) = nullptr;

  // The holder of the turn's alone.
  Stack m_ipv4;
  Stack m_ipv6;
  Nimbra500::CSmartRefCountPtr<QUVASimpleFactoryNSThread> m_rebindThread;
  bool m_ownsName = false;
};

}  // namespace Veklibhelper500
