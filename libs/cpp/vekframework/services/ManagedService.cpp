#include "vekframework/ManagedService.h"

#include <random>

#include "idl/VEK.h"
#include "vekframework/ManagedSessions.h"
#include "vekframework/core/framework_errors.h"
#include "vekframework/core/recovery.h"
#include "vekframework/core/session_id_mask.h"
#include "vekframework/services/ManagedSession.h"
#include "vekframework/services/ServiceMgr.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

constexpr char kTraceSource[] = "ManagedService";

// So that neither the re-validation nor another session chooses the server before it answers again.
// A failure to mark it is met again by the re-validation that follows, which reports it.
void NoteSilence(ManagedSession& session, const ServerSpecPtr& server) {
  try {
    if (const auto manager = session.Table().Manager()) manager->noteSilentServer(server);
  } catch (const VEKFrameworkException&) {
  }
}

void GiveBack(IManagedService::IStubHelper& helper, CORBA_Object_var& stub) {
  try {
    helper.release(stub.inout());
  } catch (...) {
    // A helper may tell the server, which may be gone.
  }
  stub = nullptr;
}

bool OneTimeInTen() { return std::random_device()() % 10 == 0; }

}  // namespace

ManagedService::ManagedService(SessionPtr session, const Text& id, const Text& svc,
                               ServerSpecPtr spec, CSmartRefCountPtr<IStubHelper> helper)
    : m_session(std::move(session)),
      m_helper(std::move(helper)),
      m_svc(svc),
      m_spec(std::move(spec)),
      m_id(id) {}

ManagedService::~ManagedService() { ReturnStubToHelper(); }

ManagedServicePtr ManagedService::getManagedService() { return Retain(this); }

// ---- What it is.

SessionPtr ManagedService::getSession() const { return m_session; }
SWCharString ManagedService::getURI() const { return m_session->getURI(); }
SWCharString ManagedService::getToken() const { return m_session->getToken(); }

SWCharString ManagedService::getSvc() const {
  return Reading(m_session, [&] { return m_svc; });
}

ServerSpecPtr ManagedService::getSvr() const {
  return Reading(m_session, [&] { return m_spec; });
}

SWCharString ManagedService::getDXN() const {
  return Reading(m_session, [&] { return m_spec->getDXN(); });
}

SWCharString ManagedService::getID() const {
  return Reading(m_session, [&] { return m_id; });
}

SWCharString ManagedService::getCookie() const {
  return Reading(m_session, [&] { return m_spec->getCookie(); });
}

void ManagedService::setSvc(const Text& svc) {
  Writing(m_session, [&] { m_svc = svc; });
}

void ManagedService::setSvr(const ServerSpecPtr& spec) {
  Writing(m_session, [&] { m_spec = spec; });
}

void ManagedService::setCookie(const Text& cookie) {
  Writing(m_session, [&] { m_spec->setCookie(cookie); });
}

void ManagedService::setID(const Text& id) {
  if (getID() == id) return;
  const ManagedServicePtr self = getManagedService();
  Writing(m_session, [&] {
    m_session->takeService(*this);
    m_id = id;
    m_session->putService(self);
  });
}

SWCharString ManagedService::toString() const { return Describe(getURI()); }
SWCharString ManagedService::ToTraceText() const { return Describe(MaskSessionId(getURI())); }

SWCharString ManagedService::Describe(const Text& uri) const {
  return Reading(m_session, [&] {
    return Text(u"ManagedService()") << getState() << u"," << m_svc << u", " << m_spec->getName()
                                     << u", " << m_session->getDXN() << u", " << uri << u")";
  });
}

// ---- Around a call.

void ManagedService::pulse() {
  // Nearly every call ends here, without a lock or a write to shared memory.
  const ManagedSessions& table = m_session->Table();
  if (!table.IsPulseDue()) return;
  if (const auto manager = table.Manager()) manager->pulse(false);
}

// The caller holds the session's lock past the return, and gives it back through the third.
bool ManagedService::getSessionLock() VEK_NO_THREAD_SAFETY_ANALYSIS { return m_session->lock(); }
bool ManagedService::getSessionWriteLock() VEK_NO_THREAD_SAFETY_ANALYSIS {
  return m_session->lockModify();
}
void ManagedService::releaseSessionLock() VEK_NO_THREAD_SAFETY_ANALYSIS {
  m_session->releaseLock();
}

bool ManagedService::checkState() const {
  m_session->checkExpired();
  return m_state == OK;
}

bool ManagedService::isRecoverable(const CORBA_SystemException& failure) {
  return m_helper->isRecoverable(failure);
}

bool ManagedService::isRecoverable(const VEK_vek_abuse& refusal) {
  auto* const judge = dynamic_cast<AbstractStubHelperEx*>(m_helper.Get());
  if (!judge) throw refusal;
  return judge->isRecoverable(refusal);
}

bool ManagedService::isServerSilent() {
  const std::uint64_t silences = ServiceMgr::SilenceCount();
  if (m_silenceSeen.load(std::memory_order_relaxed) == silences) return false;
  // Only a service that may move gains by not calling: one that may not has nowhere else to go.
  if (!m_helper->isStateful() && m_spec->wasReplaceAllowed()) {
    const auto manager = m_session->Table().Manager();
    if (manager && m_stubServer && manager->isSilent(m_stubServer)) return true;
  }
  m_silenceSeen = silences;
  return false;
}

void ManagedService::markServerSilent() {
  // Without its stub, the service has been moved already.
  if ((m_state != OK && m_state != FAILED) || !m_stubServer) return;
  NoteSilence(*m_session, m_stubServer);
}

void ManagedService::triggerTestExceptions() {
  if (m_lastTestFailed.exchange(false)) return;
  const auto fail = [this](const auto& failure) {
    m_lastTestFailed = true;
    throw failure;
  };
  if (OneTimeInTen()) fail(CORBA_COMM_FAILURE(0, CORBA_COMPLETED_NO));
  if (OneTimeInTen()) fail(CORBA_OBJECT_NOT_EXIST(0, CORBA_COMPLETED_NO));
}

// ---- Changes of state.

void ManagedService::validate() {
  Writing(m_session, [&] {
    VEK_ASSERT(m_state == INVALID, "validate(): must be invalid to be validated");
    try {
      Bind();
    } catch (const CORBA_SystemException& failure) {
      VEK_TRACE("validate(): catch system exception when get service %1 from server %2, reason: %3",
                m_svc, m_spec->getName(), failure.reason());
      // The narrow of the new stub may ask the server, which may have fallen silent meanwhile.
      if (IsTimeOut(failure)) NoteSilence(*m_session, m_spec);
      throw VEKFrameworkException(VEKFrameworkException::CORBA_SYSTEM_ERROR,
                                  ToSWCharString(failure.reason()).c_str(),
                                  FrameworkText::kSystemException, m_spec->getName().c_str());
    }
  });
}

void ManagedService::Bind() {
  const CORBA_Object_var object = GetFromHelper();
  if (!object) ThrowNullService(m_svc.c_str(), m_spec->getName().c_str());

  // The narrow may ask the server. The session's other callers read meanwhile.
  m_stub = AwayFromLocks([&] { return m_helper->narrow(object); });
  if (!m_stub) {
    VEK_ASSERT(false,
               "validate(): failed to narrow object, serviceName: %1, make sure the stubhelper are "
               "the correct one",
               m_svc);
    ThrowNotNarrowed(m_svc.c_str(), m_spec->getName().c_str());
  }
  m_stubServer = NewCounted<ServerSpec>(*m_spec);
  m_state = OK;
}

// A helper may ask servers of its own, so the session's other callers read meanwhile. It learns
// into a copy of the spec, which the spec takes over once the session is held again, failed or not:
// a failure is put down to the server that the helper chose.
CORBA_Object_var ManagedService::GetFromHelper() {
  ServerSpecPtr learnt = NewCounted<ServerSpec>(*m_spec);
  const Text uri = getURI();
  const Text token = getToken();
  const auto takeOver = [&] {
    if (learnt) *m_spec = *learnt;
  };
  try {
    CORBA_Object_var object =
        AwayFromLocks([&] { return m_helper->getService(m_svc, learnt, uri, token); });
    takeOver();
    return object;
  } catch (...) {
    takeOver();
    throw;
  }
}

void ManagedService::reValidate() {
  const ManagedServicePtr self = getManagedService();
  // However many servers, members and ports are left to try, the re-validation ends with its time.
  const RecoveryDeadline deadline(RecoveryBudget());
  MRWLockHelper guard(m_session);
  if (!guard.lockModify()) ThrowReadSideHeld(u"session", m_svc.c_str());
  m_session->checkExpired();
  if (m_state == DEAD) return;

  const bool isStateful = m_helper->isStateful();
  if (m_state == OK || m_state == FAILED) {
    invalidate();
    // A new instance would lack what the client has built up in the old one.
    if (isStateful) {
      GiveUp(DEAD);
      throw VEKFrameworkException(VEKFrameworkException::CORBA_SYSTEM_ERROR, u"",
                                  FrameworkText::kSystemException, m_spec->getName().c_str());
    }
  }

  // A service that an earlier re-validation left without a server has no stub either, and goes
  // through the same validation as one that has just lost it.
  if (m_state == SUSPENDED) DropStub(INVALID);

  VEK_TRACE("reValidate(): Validating %1", m_svc);
  try {
    m_session->validateService(self, m_spec->wasReplaceAllowed() && !isStateful);
  } catch (...) {
    m_recoveryRanOutOfTime = RecoveryDeadline::HasPassed();
    GiveUp(isStateful ? DEAD : SUSPENDED);
    throw;
  }
  m_recoveryRanOutOfTime = false;
  m_state = OK;
  ++m_failoverTicket;
}

void ManagedService::GiveUp(std::int32_t newState) {
  m_state = newState;
  m_session->remove(getManagedService());
}

void ManagedService::markFailedState() {
  Writing(m_session, [&] { m_state = FAILED; });
}

void ManagedService::invalidate() { DropStub(INVALID); }
void ManagedService::kill(const VEKFrameworkException&) { DropStub(DEAD); }
void ManagedService::suspend(const VEKFrameworkException&) { DropStub(SUSPENDED); }

void ManagedService::DropStub(std::int32_t newState) {
  Writing(m_session, [&] {
    m_stub = nullptr;
    m_state = newState;
  });
}

void ManagedService::releaseStub() {
  CORBA_Object_var stub;
  Writing(m_session, [&] { stub = m_stub._retn(); });
  // A helper may tell the server, which may be silent: the session is not held meanwhile.
  if (stub) AwayFromLocks([&] { GiveBack(*m_helper, stub); });
}

void ManagedService::ReturnStubToHelper() { GiveBack(*m_helper, m_stub); }

}  // namespace Veklibhelper500
