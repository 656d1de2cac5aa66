// A session's bookkeeping of its services. What it does when a server or the central server has
// failed is in session_recovery.cpp.

#include "vekframework/services/ManagedSession.h"

#include "platform/base/trace.h"
#include "vekframework/ManagedSessions.h"
#include "vekframework/core/framework_errors.h"
#include "vekframework/core/recovery.h"
#include "vekframework/core/session_id_mask.h"
#include "vekframework/services/ServiceMgr.h"
#include "veklibhelper/property_ids.h"
#include "veklibhelper/service_names.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

constexpr char kTraceSource[] = "ManagedSession";

constexpr OwnedLock::Texts kLockTexts = {kTraceSource,
                                         "lock(): this should never happen, details: %1",
                                         "lockModify(): this should never happen, details: %1",
                                         "releaseLock(): should never happen,errorCode, %1"};

// For a scope, has the handlers pass over the server that a spec names, if there is another.
class AvoidNamedServer {
 public:
  explicit AvoidNamedServer(ServerSpec& spec) : m_config(spec.getAdditionalConfig()) {
    m_config->SetPropShort(PropId::ZQ_SERVER_PREF, ServerSpec::SERVER_UNPREFERRED);
  }
  AvoidNamedServer(const AvoidNamedServer&) = delete;
  ~AvoidNamedServer() { m_config->RemovePropW(PropId::ZQ_SERVER_PREF); }

 private:
  const CSmartRefCountPtr<CWireObject> m_config;
};

}  // namespace

namespace {

// The session for which the calling thread last came to wait for the write side, and how many
// recoveries had found no central server then.
struct WriteWait {
  const ManagedSession* session = nullptr;
  std::uint64_t centralFailures = 0;
};
thread_local WriteWait t_writeWait;

}  // namespace

bool ManagedSession::lockModify() {
  if (!m_lock.isHeldByMe()) t_writeWait = {this, m_centralFailures.load()};
  return m_lock.lockModify();
}

void ManagedSession::ShareCentralFailure(const ServerSpec& spec) const {
  if (spec.getKind() != ServerKinds::DXN || t_writeWait.session != this) return;
  if (t_writeWait.centralFailures == m_centralFailures.load() || !m_centralFailure) return;
  if (m_centralFailure.MayDoBetter()) {
    VEK_TRACE("Trying again where a recovery ran out of time to find a central server: %1",
              getDXN());
  } else {
    VEK_TRACE("Sharing the failure of a recovery that found no central server: %1", getDXN());
  }
  m_centralFailure.ThrowUnlessTimeLeft();
}

void ManagedSession::NoteCentralFailure() {
  m_centralFailure = SharedFailure::OfCaught();
  ++m_centralFailures;
}

void ManagedSession::ForgetCentralFailure() { m_centralFailure = {}; }

ManagedSession::ManagedSession(ManagedSessions* table, const Text& dxn, const Text& uri,
                               const Text& token)
    : m_table(Retain(table)),
      m_lock(kLockTexts, MRWLock::Yielding::kAdmitsReaders),
      m_logon{dxn, uri, token} {
  m_table->Enrol(this);
}

ManagedSession::~ManagedSession() { m_table->Withdraw(this); }

ManagedSession::Logon ManagedSession::GetLogon() const {
  const std::lock_guard guard(m_logonMutex);
  return m_logon;
}

ManagedSession::ManagerPtr ManagedSession::Manager() const {
  ManagerPtr manager = m_table->Manager();
  if (!manager) ThrowExpired();
  return manager;
}

// ---- Expiry.

void ManagedSession::checkExpired() const {
  if (isExpired()) ThrowExpired();
}

void ManagedSession::ThrowExpired() const {
  throw VEKFrameworkException(VEKFrameworkException::SESSION_FAILURE, u"Session has expired",
                              FrameworkText::kSessionExpired, getDXN().c_str());
}

void ManagedSession::expire() {
  if (m_state.exchange(State::kExpired) == State::kExpired) return;

  MRWLockHelper guard(this);
  // Expired it is, and no call gets through it; but its services cannot be dropped under a caller
  // that reads them, as this one does.
  if (!guard.lockModify()) {
    VEK_TRACE("expire(): the services of %1 stay, since the caller reads them", getDXN());
    return;
  }
  DropServices();
}

// ---- The map.

ServiceKey ManagedSession::KeyOf(const Text& id, const Text& svc, const ServerSpec& spec) {
  return ServiceKey(id, svc, spec.getName(), {}, {}, spec.getGroup(), spec.getGroupMode(),
                    spec.getKind(), spec.getCriteria());
}

ServiceKey ManagedSession::KeyOf(const ManagedService& service) {
  return KeyOf(service.getID(), service.getSvc(), *service.getSvr());
}

ManagedServicePtr ManagedSession::findService(const ServiceKey& key) const {
  const auto found = m_services.find(key);
  return found == m_services.end() ? nullptr : found->second;
}

void ManagedSession::putService(const ServiceKey& key, const ManagedServicePtr& service) {
  // Nothing would ever take it out again.
  if (isExpired()) return;
  MapOutOfMemory([&] { m_services.insert_or_assign(key, service); });
}

ManagedServicePtr ManagedSession::takeService(const ManagedService& service) {
  const auto entry = m_services.extract(KeyOf(service));
  return entry ? entry.mapped() : nullptr;
}

void ManagedSession::remove(const ManagedServicePtr& service) {
  MRWLockHelper guard(this);
  if (!guard.lockModify()) ThrowReadSideHeld(u"session", service->getSvc().c_str());
  VEK_TRACE("remove(): removing %1", service->getSvr()->toString());
  std::erase_if(m_services, [&](const auto& entry) { return entry.second == service; });
}

void ManagedSession::remove(const Text& id, const Text& svc, const ServerSpecPtr& spec) {
  const ServiceKey key = KeyOf(id, svc, *spec);
  ManagedServicePtr service;  // Outlives the guard: its helper may tell the server as it ends.
  MRWLockHelper guard(this);
  guard.lock();
  if (!m_services.contains(key)) return;

  if (!guard.lockModify()) ThrowReadSideHeld(u"session", svc.c_str());
  service = findService(key);
  if (service) remove(service);
}

void ManagedSession::getServiceInfo(IServiceMgr::CookiesByServer* infos) {
  MRWLockHelper guard(this);
  guard.lock();
  for (const auto& [key, service] : m_services) {
    const Text cookie = service->getCookie();
    const auto listed = infos->find(service->getSvr()->getName());
    if (cookie.empty() || listed == infos->end()) continue;
    if (VEK_ASSERT(listed->second, ReportedAs("(cookies != NULL)"),
                   "SERVICEIDSET should not be null")) {
      listed->second->insert(cookie);
    }
  }
}

// ---- Requests.

ManagedServicePtr ManagedSession::get(const Text& id, const Text& svc, ServerSpecPtr& spec,
                                      const IManagedService::IHelperFactory& helperFactory) {
  checkExpired();
  if (id == IManagedService::LB_ID && m_table->canRedirectServer(spec)) redirectServer(spec);

  MRWLockHelper guard(this);
  if (id == IManagedService::NEW_ID) {
    if (!guard.lockModify()) ThrowReadSideHeld(u"session", svc.c_str());
    return createService(spec, Text() << m_idCounter++ << u"und", svc, helperFactory);
  }

  const ServiceKey key = KeyOf(id, svc, *spec);
  guard.lock();
  // One that is not OK may still be in the making by a writer whose remote work let this reader
  // in: the write side waits for that writer to finish.
  ManagedServicePtr service = findService(key);
  if (service && service->getState() == ManagedService::OK) return service;

  if (!guard.lockModify()) ThrowReadSideHeld(u"session", svc.c_str());
  if (ManagedServicePtr madeMeanwhile = findService(key)) return madeMeanwhile;
  return createService(spec, id, svc, helperFactory);
}

ManagedServicePtr ManagedSession::createService(
    ServerSpecPtr& spec, const Text& id, const Text& svc,
    const IManagedService::IHelperFactory& helperFactory) {
  checkExpired();
  // A new service, and a new client's logon with it, ends with its time as a re-validation does.
  const RecoveryDeadline deadline(RecoveryBudget());
  ShareCentralFailure(*spec);
  const ServiceKey keyAsAsked = KeyOf(id, svc, *spec);
  if (m_table->canRedirectServer(spec)) redirectServer(spec);

  const CSmartRefCountPtr<IManagedService::IStubHelper> helper(helperFactory.createHelper());
  if (!helper) ThrowOutOfMemory();
  const auto service =
      NewCounted<ManagedService>(Retain(this), id, svc, NewCounted<ServerSpec>(*spec), helper);
  putService(service);
  try {
    validateInSession(service);
    putService(keyAsAsked, service);
  } catch (...) {
    remove(service);
    VEK_TRACE("Warning - get(): failed to validate new service, svc=%1, spec=%2, dxn=%3, uri=%4",
              svc, spec->toString(), getDXN(), MaskSessionId(getURI()));
    throw;
  }
  return service;
}

// ---- Failed services.

void ManagedSession::validateService(const ManagedServicePtr& service, bool allowReplace) {
  checkExpired();
  // A manager that ends waits for every session's lock, which must not happen within a relogon,
  // where this thread holds two of them.
  const ManagerPtr manager = Manager();

  ServerSpecPtr spec = service->getSvr();
  ShareCentralFailure(*spec);
  const Text formerDXN = getDXN();
  const bool isCentral = spec->getKind().equalsNoCase(ServerKinds::DXN);
  if (isCentral && HasCentralServerFailed(*spec)) {
    // Another member does not know this session's URI: the session must log on there first,
    // which the recovery of an invalidated session does.
    invalidate(spec);
  } else if (allowReplace) {
    SelectAnotherServer(spec, isCentral);
  }

  if (spec->getKind() != ServerKinds::DXN && service->getHelper()->isStateful()) {
    validateStatefulService(service);
  } else {
    validateInSession(service);
  }
  if (isCentral && !getDXN().equalsNoCase(formerDXN)) rebindToDXN();
}

void ManagedSession::SelectAnotherServer(ServerSpecPtr& spec, bool isCentral) {
  const AvoidNamedServer avoid(*spec);
  const Text name = SelectThroughLiveDXN(spec);
  spec->setName(name);
  if (isCentral) spec->setDXN(name);
}

void ManagedSession::validateStatefulService(const ManagedServicePtr& service) {
  try {
    takeService(*service);
    service->validate();
    putService(service);
  } catch (const VEKFrameworkException& cause) {
    handleConnectionError(service->getSvr(), cause);
  }
}

void ManagedSession::handleConnectionError(const ServerSpecPtr& spec,
                                           const VEKFrameworkException& cause) {
  VEK_TRACE("(handleConnectionError:1): validation failed, spec:%1, error:%2", spec->toString(),
            cause.toString());
  ZQArray<ServiceKey> killed;
  for (const auto& [key, service] : m_services) {
    if (service->getSvr()->getName() != spec->getName()) continue;
    if (service->getHelper()->isStateful()) {
      VEK_TRACE("(handleConnectionError:1):killing %1:", service->ToTraceText());
      service->kill(cause);
      killed.push_back(key);
    } else if (!service->getSvr()->wasReplaceAllowed()) {
      VEK_TRACE("(handleConnectionError:2):suspending %1:", service->ToTraceText());
      service->suspend(cause);
    }
  }
  for (const ServiceKey& key : killed) m_services.erase(key);

  Manager()->invalidateServer(spec, getURI());
  throw VEKFrameworkException(VEKFrameworkException::CORBA_SYSTEM_ERROR, cause.toString().c_str(),
                              FrameworkText::kSystemException, spec->getName().c_str());
}

void ManagedSession::invalidate(const ServerSpecPtr& spec) {
  MRWLockHelper guard(this);
  if (!guard.lockModify()) ThrowReadSideHeld(u"session", spec->getServiceName().c_str());
  VEK_TRACE("Invalidating");
  const bool isCentral = spec->getKind() == ServerKinds::DXN;
  for (const auto& [key, service] : m_services) {
    if (service->getSvr()->getName() == spec->getName() ||
        (isCentral && service->getDXN() == spec->getDXN())) {
      service->invalidate();
      VEK_TRACE("Invalidated service %1", service->ToTraceText());
    }
  }
  ChangeState(State::kValid, State::kInvalidated);
  m_table->invalidate(spec, Retain(this));
}

}  // namespace Veklibhelper500
