#include "vekframework/ManagedSessions.h"

#include "platform/base/trace.h"
#include "vekframework/core/framework_errors.h"
#include "vekframework/core/recovery.h"
#include "vekframework/location/server_calls.h"
#include "vekframework/services/ManagedSession.h"
#include "vekframework/services/ServiceMgr.h"
#include "veklibhelper/service_names.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

constexpr char kTraceSource[] = "ManagedSessions";

constexpr OwnedLock::Texts kLockTexts = {kTraceSource, "lock(): should never happen, details: %1",
                                         // Misspelt on purpose: keep it as it is.
                                         "lockModifiy(): should never happen, details: %1",
                                         "releaseLock(): should never happen, details: %1"};

thread_local bool t_isRedirected = false;

// However a request ends, the thread's next one starts out unredirected.
struct RequestScope {
  ~RequestScope() { t_isRedirected = false; }
};

}  // namespace

ManagedSessions::ManagedSessions(ServiceMgr* manager)
    : m_lock(std::make_unique<OwnedLock>(kLockTexts)),
      m_manager(manager),
      m_pingStamp(STime::GetCurrentTime()),
      m_cacheStamp(m_pingStamp.load()),
      m_serverPingStamp(m_pingStamp.load()),
      m_serverPings(std::make_unique<KeepAliveRound>()) {}

ManagedSessions::~ManagedSessions() = default;

bool ManagedSessions::lock() VEK_ACQUIRE_SHARED(*m_lock) { return m_lock->lock(); }
bool ManagedSessions::lockModify() VEK_ACQUIRE(*m_lock) { return m_lock->lockModify(); }
void ManagedSessions::releaseLock() VEK_RELEASE_GENERIC(*m_lock) { m_lock->releaseLock(); }

// ---- Lifetimes.

CSmartRefCountPtr<ServiceMgr> ManagedSessions::Manager() const {
  const std::lock_guard guard(m_linksMutex);
  return CSmartRefCountPtr<ServiceMgr>(m_manager && m_manager->TryAddRef() ? m_manager : nullptr);
}

void ManagedSessions::Close() {
  {
    const std::lock_guard guard(m_linksMutex);
    m_manager = nullptr;
  }
  for (const SessionPtr& session : EnrolledSessions()) session->expire();

  MRWLockHelper guard(this);
  // The sessions have expired: the table lets go of them as the last reader does of it.
  if (guard.lockModify()) m_sessions.clear();
}

void ManagedSessions::Enrol(ManagedSession* session) {
  const std::lock_guard guard(m_linksMutex);
  m_enrolled.insert(session);
}

void ManagedSessions::Withdraw(ManagedSession* session) {
  const std::lock_guard guard(m_linksMutex);
  m_enrolled.erase(session);
}

ZQArray<SessionPtr> ManagedSessions::EnrolledSessions() const {
  ZQArray<SessionPtr> sessions;
  const std::lock_guard guard(m_linksMutex);
  sessions.reserve(m_enrolled.size());
  for (ManagedSession* session : m_enrolled) {
    if (session->TryAddRef()) sessions.emplace_back(session);
  }
  return sessions;
}

// ---- The map.

ServiceKey ManagedSessions::createSessionKey(const ServerSpec& spec, const Text& uri) {
  return ServiceKey({}, {}, {}, spec.getDXN(), uri, 0, 0, spec.getKind(), spec.getCriteria());
}

SessionPtr ManagedSessions::getSession(const ServiceKey& key) const {
  const auto found = m_sessions.find(key);
  return found == m_sessions.end() ? nullptr : found->second;
}

void ManagedSessions::putSession(const ServiceKey& key, const SessionPtr& session) {
  MapOutOfMemory([&] { m_sessions.insert_or_assign(key, session); });
}

SessionPtr ManagedSessions::FindSession(const ServiceKey& key) {
  MRWLockHelper guard(this);
  guard.lock();
  return getSession(key);
}

void ManagedSessions::invalidate(const ServerSpecPtr& spec, const SessionPtr& session) {
  VEK_TRACE("Invalidating");
  if (const auto manager = Manager()) {
    manager->invalidateServer(NewCounted<ServerSpec>(*spec), session->getURI());
  }

  const ServiceKey key(session);
  MRWLockHelper guard(this);
  if (!guard.lockModify()) ThrowReadSideHeld(u"session table", spec->getServiceName().c_str());
  if (getSession(key) == session) m_sessions.erase(key);
}

void ManagedSessions::validate(const SessionPtr& session) {
  const ServiceKey key(session);
  MRWLockHelper guard(this);
  if (!guard.lockModify()) ThrowReadSideHeld(u"session table", session->getDXN().c_str());
  const SessionPtr holder = getSession(key);
  if (!session->isExpired() && (!holder || holder->isExpired())) putSession(key, session);
}

// ---- Requests.

ManagedServicePtr ManagedSessions::get(const Text& id, const Text& svc, ServerSpecPtr& spec,
                                       const Text& uri, const Text& token,
                                       const IManagedService::IHelperFactory& helperFactory) {
  const auto manager = Manager();  // Never null: the request came through it.
  const RequestScope scope;
  // A request, with the session that it may make and the central server that it may look for, is
  // one recovery: it ends with its time, and waits on a silent reference port once.
  const RecoveryDeadline deadline(RecoveryBudget());
  if (uri.empty() && spec->wasReplaceAllowed()) {
    manager->redirectServer(spec, uri);
    setServerRedirected(true);
  }
  return FindOrMakeSession(*manager, spec, uri, token)->get(id, svc, spec, helperFactory);
}

SessionPtr ManagedSessions::FindOrMakeSession(ServiceMgr& manager, ServerSpecPtr& spec,
                                              const Text& uri, const Text& token) {
  const ServiceKey key = createSessionKey(*spec, uri);
  if (SessionPtr session = FindSession(key)) return session;

  MRWLockHelper guard(this);
  if (!guard.lockModify()) ThrowReadSideHeld(u"session table", spec->getServiceName().c_str());
  if (SessionPtr madeMeanwhile = getSession(key)) return madeMeanwhile;

  if (!manager.isServerKnown(spec)) {
    try {
      manager.selectServer(spec, uri);
    } catch (const VEKFrameworkException& failure) {
      VEK_TRACE(
          "ManagedSessions::get() - this could be caused by the DXN is down. It will be handled "
          "later, %1",
          failure.details());
    }
    // The table's lock was let go while the selection asked the network.
    if (SessionPtr madeMeanwhile = getSession(key)) return madeMeanwhile;
  }
  const auto session = NewCounted<ManagedSession>(this, spec->getDXN(), uri, token);
  putSession(key, session);
  return session;
}

void ManagedSessions::remove(const Text& id, const Text& svc, const ServerSpecPtr& spec,
                             const Text& uri) {
  if (const SessionPtr session = FindSession(createSessionKey(*spec, uri))) {
    session->remove(id, svc, spec);
  }
}

void ManagedSessions::getServiceInfo(IServiceMgr::CookiesByServer* infos) {
  VEK_TRACE("ManagedSessions::getServiceInfo ...");
  if (!infos) return;

  ZQArray<SessionPtr> valid;
  MRWLockHelper guard(this);
  guard.lock();
  for (const auto& [key, session] : m_sessions) {
    if (session->isValid()) valid.push_back(session);
  }
  guard.releaseLock();
  for (const SessionPtr& session : valid) session->getServiceInfo(infos);
}

// ---- Expiry.

void ManagedSessions::expireSession(const Text& uri, const ServerSpecPtr& spec) {
  expireSession(createSessionKey(*spec, uri));
}

void ManagedSessions::expireSession(const ServiceKey& key) {
  if (!FindSession(key)) return;

  MRWLockHelper guard(this);
  if (!guard.lockModify()) ThrowReadSideHeld(u"session table", u"");
  const auto entry = m_sessions.extract(key);
  guard.releaseLock();
  if (entry) entry.mapped()->expire();
}

void ManagedSessions::expireSessions(const Text& uri) {
  // First these, so that none can enter the table while it is searched. They include those that a
  // recovery has taken out of it, or could not put back.
  for (const SessionPtr& session : EnrolledSessions()) {
    if (session->getURI().equalsNoCase(uri)) session->expire();
  }

  ZQArray<ServiceKey> keys;
  MRWLockHelper guard(this);
  guard.lock();
  for (const auto& [key, session] : m_sessions) {
    if (key.uri().equalsNoCase(uri)) keys.push_back(key);
  }
  guard.releaseLock();
  for (const ServiceKey& key : keys) expireSession(key);
}

// ---- Load balancing.

bool ManagedSessions::isServerRedirected() const { return t_isRedirected; }
void ManagedSessions::setServerRedirected(bool isRedirected) { t_isRedirected = isRedirected; }

bool ManagedSessions::canRedirectServer(const ServerSpecPtr& spec) const {
  return !isServerRedirected() && !spec->getKind().equalsNoCase(ServerKinds::DXN) &&
         (spec->wasReplaceAllowed() || spec->getName() == ServerSpec::UNSPECIFIED);
}

}  // namespace Veklibhelper500
