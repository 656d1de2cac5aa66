#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "platform/base/export.h"
#include "platform/base/trace.h"
#include "vekframework/AbstractStubHelper.h"
#include "vekframework/IManagedService.h"
#include "vekframework/VEKFrameworkException.h"
#include "vekframework/lock_helper.h"

namespace Veklibhelper500 {

class ManagedSession;

// Holds the stub of a service, and gets a new one when that has failed. It may outlive its place in
// the session and the service manager too; with the manager gone, its session counts as expired.
//
// Any thread may call it. The operations take the session's lock as they need it, so a thread that
// holds only the read side must change nothing. To see the state, the stub and the ticket as they
// belong together, hold the lock around the three getters.
class VEK_API ManagedService : public IManagedService {
 public:
  static constexpr std::int32_t OK = 1;         // The stub may be called.
  static constexpr std::int32_t INVALID = 2;    // There is no stub yet, or none any more.
  static constexpr std::int32_t FAILED = 5;     // The stub is to be replaced before its next use.
  static constexpr std::int32_t DEAD = 6;       // For good.
  static constexpr std::int32_t SUSPENDED = 7;  // No server was found; a later call tries again.

  // How often a proxy repeats a call, and whether it has `triggerTestExceptions` run before each.
  static constexpr std::int32_t INVOKE_LOOP_INSANITY = 3;
  static constexpr bool TESTS_ENABLED = false;

  // For sessions only, and no pointer may be null. The service starts INVALID.
  ManagedService(Nimbra500::CSmartRefCountPtr<ManagedSession> session, const Text& id,
                 const Text& svc, ServerSpecPtr spec,
                 Nimbra500::CSmartRefCountPtr<IStubHelper> helper);
  ~ManagedService() override;

  Text getSvc() const override;
  ServerSpecPtr getSvr() const override;
  Text getDXN() const override;
  Text getURI() const override;
  Text getID() const override;
  Text getCookie() const override;
  IStubHelper* getHelper() const override { return m_helper.Get(); }
  Text getToken() const override;
  Nimbra500::CSmartRefCountPtr<ManagedSession> getSession() const;

  void setID(const Text& id) override;
  void setCookie(const Text& cookie) override;
  void setSvc(const Text& svc);
  void setSvr(const ServerSpecPtr& spec);

  // ---- Around a call.

  // Does whatever keep-alive work is due, unless the scanner does that. It may call servers.
  void pulse();

  // False if a misuse was asserted, and then no hold was taken. Prefer the guard below.
  bool getSessionLock();
  [[nodiscard]] bool getSessionWriteLock();
  void releaseSessionLock();

  // Whether the state is OK. Throws SESSION_FAILURE once the session has expired.
  bool checkState() const;

  std::int32_t getState() const { return m_state; }
  bool isDead() const { return m_state == DEAD; }
  bool isSuspended() const { return m_state == SUSPENDED; }

  // Borrowed, and only while the session's lock is held: add a reference to use it for longer.
  CORBA_Object* getStub() const { return m_stub; }

  // Counts the successful re-validations, so that of several callers who met one failure, only the
  // first replaces the stub.
  std::int32_t getFailoverTicket() const { return m_failoverTicket; }

  // Whether the latest re-validation failed once its time had passed, which a caller with time left
  // might have used better. The caller holds the session's lock.
  bool hasRecoveryRunOutOfTime() const { return m_recoveryRanOutOfTime; }

  // The helper's verdict. A refusal is thrown again if the helper is no AbstractStubHelperEx.
  bool isRecoverable(const CORBA_SystemException& failure);
  bool isRecoverable(const VEK_vek_abuse& refusal);

  // Whether the server of the stub has been found silent, by any caller, since this service last
  // asked: a call would only wait for its time-out. Costs one atomic read while nothing is silent.
  // The caller holds the session's lock.
  bool isServerSilent();

  // After a call of the stub timed out: marks the server that the stub called failed, so that
  // neither the re-validation nor another session chooses it before it answers again. The caller
  // holds the write side.
  void markServerSilent();

  // Fails about one time in five with a system exception, but never twice in a row.
  void triggerTestExceptions();

  // ---- Changes of state.

  // Gets a stub from the server that the spec names. A failure leaves the state as it was.
  void validate();

  // Replaces the stub, on another server if need be and the spec allows it. After a failure the
  // service is out of its session and SUSPENDED, or DEAD if it is stateful; a stateful service that
  // had a stub always fails. In an expired session it throws SESSION_FAILURE and changes nothing.
  void reValidate();

  void markFailedState();

  // These drop the stub, and make the state INVALID, DEAD and SUSPENDED.
  void invalidate();
  void kill(const VEKFrameworkException& cause);
  void suspend(const VEKFrameworkException& cause);

  // Gives the stub back through the helper, whose failures are ignored. The state stays. The
  // helper's `release` runs away from the session's lock: a hold of the caller's is parked.
  void releaseStub();

  // Neither has the logon token. The second, for traces, also hides the session id.
  Text toString() const;
  Text ToTraceText() const;

 private:
  Nimbra500::CSmartRefCountPtr<ManagedService> getManagedService();

  void Bind();
  CORBA_Object_var GetFromHelper();
  void DropStub(std::int32_t newState);
  void ReturnStubToHelper();
  void GiveUp(std::int32_t newState);
  Text Describe(const Text& uri) const;

  const Nimbra500::CSmartRefCountPtr<ManagedSession> m_session;
  const Nimbra500::CSmartRefCountPtr<IStubHelper> m_helper;

  // Guarded by the session's lock, as is what the spec holds.
  Text m_svc;
  ServerSpecPtr m_spec;
  Text m_id;
  CORBA_Object_var m_stub;
  // The server that the stub calls, as the spec named it when the stub was made. A session that
  // moves to another central server renames its services' specs, not the servers of their stubs.
  ServerSpecPtr m_stubServer;

  // Written under that lock.
  std::atomic<std::int32_t> m_state = INVALID;
  std::atomic<std::int32_t> m_failoverTicket = 0;
  bool m_recoveryRanOutOfTime = false;  // And read under it.

  std::atomic<bool> m_lastTestFailed = false;
  std::atomic<std::uint64_t> m_silenceSeen =
      0;  // The manager's count of silences, when last asked.
};

using ManagedServicePtr = Nimbra500::CSmartRefCountPtr<ManagedService>;

// The guard over a service takes the lock of its session, and keeps the service alive.
template <>
struct LockSides<ManagedService> {
  static constexpr char kTraceSource[] = "ManagedService.h";
  static bool Read(ManagedService& service) { return service.getSessionLock(); }
  [[nodiscard]] static bool Write(ManagedService& service) { return service.getSessionWriteLock(); }
  static void Release(ManagedService& service) { service.releaseSessionLock(); }
};

}  // namespace Veklibhelper500
