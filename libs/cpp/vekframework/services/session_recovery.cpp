// How a session finds its services a server again, and itself a central server.

#include <exception>

#include "idl/VEK.h"
#include "platform/base/trace.h"
#include "vekframework/ManagedSessions.h"
#include "vekframework/core/MRWLock.h"
#include "vekframework/core/framework_errors.h"
#include "vekframework/core/recovery.h"
#include "vekframework/location/server_calls.h"
#include "vekframework/services/ManagedSession.h"
#include "vekframework/services/ServiceMgr.h"
#include "vekframework/services/relogon.h"
#include "veklibhelper/service_names.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

constexpr char kTraceSource[] = "ManagedSession";

constexpr int kRelogonRetries = 5;

bool IsCentral(const ServerSpec& spec) { return spec.getKind() == ServerKinds::DXN; }

ServerSpecPtr CentralServer(const SWCharString& dxn, const SWCharString& cluster) {
  return NewCounted<ServerSpec>(dxn, ServerKinds::DXN, dxn, cluster);
}

ServerSpecPtr CentralServerOf(const ServerSpec& spec) {
  return CentralServer(spec.getDXN(), spec.getCluster());
}

void MoveToDXN(ServerSpec& spec, const SWCharString& dxn) {
  spec.setDXN(dxn);
  if (IsCentral(spec)) spec.setName(dxn);
}

}  // namespace

// ---- Validation.

void ManagedSession::validateInSession(const ManagedServicePtr& service) {
  ServerSpecPtr spec = service->getSvr();
  VEK_TRACE("Validating: %1", service->ToTraceText());
  bool isFirstTry = isValid();
  bool isCentralTried = false;
  if (isFirstTry && Manager()->isSilent(spec)) AvoidSilentServer(spec, isFirstTry);

  while (true) {
    try {
      FindServers(*service, spec);
      MarkRecovered();
      service->validate();
      if (IsCentral(*spec)) ForgetCentralFailure();
      putService(service);
      return;
    } catch (const VEKFrameworkException& failure) {
      // The user has logged off meanwhile, so there is nothing to recover.
      checkExpired();
      // This process lacks descriptors or memory: no server is to blame.
      if (failure.errCode() == VEKFrameworkException::OUT_OF_MEMORY) throw;

      if (std::exchange(isFirstTry, false)) {
        // The server is the likeliest cause: have another chosen.
        invalidate(spec);
      } else if (IsCentral(*spec)) {
        // Without a central server, none of the services can be had.
        NoteCentralFailure();
        DropServices();
        throw;
      } else if (std::exchange(isCentralTried, true)) {
        throw;
      } else {
        // Another server did not help, so suspect the central server that lists them.
        spec = CentralServerOf(*spec);
        invalidate(spec);
      }
      // Out of time: what was found failed stays marked for the next recovery.
      if (RecoveryDeadline::HasPassed()) {
        if (IsCentral(*spec)) NoteCentralFailure();
        throw;
      }
    }
  }
}

// The helper of a service that ends may tell its server, which may be silent: not while the session
// is held.
void ManagedSession::DropServices() {
  decltype(m_services) dropped;
  dropped.swap(m_services);
  AwayFromLocks([&] { dropped.clear(); });
}

// A request for a server that another call has found silent would wait for the same time-out. The
// session's own central server may have replaced it already, unless that is silent as well: a
// relogon that timed out leaves the session at its central server.
void ManagedSession::AvoidSilentServer(ServerSpecPtr& spec, bool& isFirstTry) {
  if (IsCentral(*spec) && !getDXN().equalsNoCase(spec->getDXN()) &&
      !Manager()->isSilent(CentralServer(getDXN(), spec->getCluster()))) {
    MoveToDXN(*spec, getDXN());
  } else {
    invalidate(spec);
    isFirstTry = false;
  }
}

// In an invalidated session, replaces the server of `spec` if that has failed. Where `spec` is the
// central server's, it then becomes the service's own, which gets the same treatment: also when
// the central server is known, since its service's server may have failed as well, and binding to
// that again would only meet the same failure.
void ManagedSession::FindServers(ManagedService& service, ServerSpecPtr& spec) {
  while (m_state == State::kInvalidated) {
    if (Manager()->isServerKnown(spec)) {
      if (service.getSvr() == spec) return;
      spec = service.getSvr();
      continue;
    }
    const Text formerName = spec->getName();
    const Text name = selectSessionServer(spec, getURI());
    if (name != formerName && IsCentral(*spec)) {
      rebindToDXN();
      // An earlier failure may have taken this one out of the map.
      MoveToDXN(*service.getSvr(), name);
    } else if (name != formerName) {
      takeService(service);
      spec->setName(name);
    }
    if (service.getSvr() == spec) return;
    spec = service.getSvr();
  }
}

void ManagedSession::MarkRecovered() {
  if (ChangeState(State::kInvalidated, State::kValid)) m_table->validate(Retain(this));
  checkExpired();
}

SWCharString ManagedSession::selectSessionServer(ServerSpecPtr& spec, const Text& uri) {
  const Text name = Manager()->selectServer(spec, uri);
  if (!IsCentral(*spec)) return name;
  {
    const std::lock_guard guard(m_logonMutex);
    m_logon.dxn = name;
  }
  if (getToken().contains(u'@')) reconnectDXN(spec, name, kRelogonRetries, true);
  return getDXN();
}

void ManagedSession::rebindToDXN() {
  const Text dxn = getDXN();
  ZQArray<ManagedServicePtr> renamed;
  for (auto entry = m_services.begin(); entry != m_services.end();) {
    ServerSpec& spec = *entry->second->getSvr();
    MoveToDXN(spec, dxn);
    if (IsCentral(spec)) {
      renamed.push_back(entry->second);
      entry = m_services.erase(entry);
    } else {
      ++entry;
    }
  }
  for (const ManagedServicePtr& service : renamed) putService(service);
}

// ---- Relogon.

bool ManagedSession::reconnectDXN(ServerSpecPtr& spec, const Text& dxn, int retries,
                                  bool tryFailover) {
  Text hint;
  try {
    Relogon(*spec, dxn);
    return true;
  } catch (const VEK_vek_abuse& refusal) {
    if (refusal.errCode != kRelogonRedirected) {
      throw VEKFrameworkException(VEKFrameworkException::SESSION_FAILURE, kRelogonFailed,
                                  FrameworkText::kSessionExpired, refusal, spec->getName().c_str());
    }
    if (retries <= 0 || RecoveryDeadline::HasPassed()) {
      VEK_TRACE("Warning: Failed to reconnectDXN, no more retries.  Error=%1",
                refusal.details.view());
      throw VEKFrameworkException(VEKFrameworkException::SESSION_FAILURE, kRelogonFailed,
                                  FrameworkText::kNoRetriesLeft, refusal);
    }
    hint = getRedirectHint(refusal);
  }

  if (!hint.empty()) return reconnectDXN(spec, hint, retries - 1, tryFailover);
  if (tryFailover && ReconnectAtMembers(spec, retries - 1)) return true;
  return reconnectDXN(spec, dxn, retries - 1, tryFailover);
}

void ManagedSession::Relogon(ServerSpec& spec, const Text& dxn) {
  checkExpired();
  const RelogonPtr relogon = NewRelogon();
  if (!relogon) {
    throw VEKFrameworkException(VEKFrameworkException::SESSION_FAILURE, kRelogonFailed,
                                FrameworkText::kSessionExpired, spec.getName().c_str());
  }

  Logon renewed{dxn, getURI(), {}};
  try {
    ProbeCentralServer(spec, dxn);
    const Text token = getToken();
    AwayFromLocks([&] { relogon->logonWithToken(dxn, token, renewed.uri, renewed.token); });
  } catch (const RelogonTimedOut&) {
    // Else the next choice may fall on it again, and wait as long.
    NoteSilentCentralServer(spec, dxn);
    throw;
  }
  VEK_TRACE("Reconnecting %1", dxn);
  {
    const std::lock_guard guard(m_logonMutex);
    m_logon = renewed;
  }
  VEK_TRACE("Reconnected");
  MoveToDXN(spec, dxn);
}

// A member that has fallen silent unnoticed would keep the relogon, and every call of the session
// that waits on its outcome, for the relogon's whole time-out.
void ManagedSession::ProbeCentralServer(const ServerSpec& spec, const Text& dxn) {
  if (dxn.empty()) return;
  const ManagerPtr manager = Manager();
  try {
    ThrowIfFactorySilentToProbe(*manager, CentralServer(dxn, spec.getCluster()), {});
  } catch (const VEKFrameworkException&) {
    // A server that cannot be looked up is the relogon's to report.
  } catch (const CORBA_SystemException& failure) {
    ThrowRelogonFailure(failure, dxn);
  }
}

void ManagedSession::NoteSilentCentralServer(const ServerSpec& spec, const Text& dxn) {
  try {
    Manager()->noteSilentServer(CentralServer(dxn, spec.getCluster()));
  } catch (const VEKFrameworkException&) {
    // The time-out is what the caller is told of.
  }
}

// False if the cluster has no known member. When all of them fail, the last failure is thrown.
bool ManagedSession::ReconnectAtMembers(ServerSpecPtr& spec, int retries) {
  ZQArray<Text> members;
  Manager()->getFailoverDXNs(spec, members);

  ZQSet<SWCharStringCI> tried;
  std::exception_ptr lastFailure;
  for (const Text& member : members) {
    if (lastFailure && RecoveryDeadline::HasPassed()) break;
    if (!tried.insert(member).second) continue;
    try {
      return reconnectDXN(spec, member, retries, false);
    } catch (const VEKFrameworkException&) {
      lastFailure = std::current_exception();
    }
  }
  if (lastFailure) std::rethrow_exception(lastFailure);
  return false;
}

SWCharString ManagedSession::getRedirectHint(const VEK_vek_abuse& refusal) {
  constexpr std::u16string_view kOpening = u"try <";
  const std::u16string_view details = refusal.details.view();
  const std::size_t opening = details.rfind(kOpening);
  if (opening == details.npos) return {};

  const std::u16string_view rest = details.substr(opening + kOpening.size());
  const std::size_t closing = rest.find(u'>');
  return closing == rest.npos ? Text() : Text(rest.substr(0, closing));
}

// ---- Load balancing.

void ManagedSession::redirectServer(ServerSpecPtr& spec) {
  const auto redirect = [&] {
    Manager()->redirectServer(spec, getURI());
    m_table->setServerRedirected(true);
  };

  try {
    return redirect();
  } catch (const VEKFrameworkException& failure) {
    if (IsCentral(*spec)) {
      VEK_TRACE(
          "redirectServer: this will happen only if all the DXNes dies. Ignore since it is best "
          "effort: %1",
          failure.details());
      return;
    }
  }

  MRWLockHelper guard(this);
  if (!guard.lockModify()) ThrowReadSideHeld(u"session", spec->getServiceName().c_str());
  try {
    RetryAtLiveDXN(spec, redirect);
  } catch (const VEKFrameworkException& failure) {
    VEK_TRACE("redirectServer: best effort: %1", failure.details());
    throw;
  }
}

// ---- A central server that no longer lists the others.

SWCharString ManagedSession::SelectThroughLiveDXN(ServerSpecPtr& spec) {
  Text name;
  const auto select = [&] { name = Manager()->selectServer(spec, getURI()); };
  if (IsCentral(*spec)) {
    select();
  } else if (FailsForLackOfDXN(*spec, select)) {
    RetryAtLiveDXN(spec, select);
  }
  return name;
}

// A failure passes if the central server that `search` has asked is not to blame.
bool ManagedSession::FailsForLackOfDXN(const ServerSpec& spec, const Search& search) {
  try {
    search();
    return false;
  } catch (const VEKFrameworkException&) {
    if (!HasCentralServerFailed(spec)) throw;
    return true;
  }
}

// Only a central server that failed, that its cluster reports down, or that the cache has lost,
// is replaced: an entry that has merely aged belongs to one that may well be healthy, and answer
// for the failure itself.
bool ManagedSession::HasCentralServerFailed(const ServerSpec& spec) {
  const ServerSpecPtr central = CentralServerOf(spec);
  switch (Manager()->serverValidity(central)) {
    case AbstractServerHandler::VALID:
      return false;
    case AbstractServerHandler::INVALID:
      return !Manager()->hasOnlyAged(central);
    default:
      return true;
  }
}

void ManagedSession::RetryAtLiveDXN(ServerSpecPtr& spec, const Search& search) {
  // The session may have moved on already, and its new central server may have died in turn.
  if (getDXN() != spec->getDXN() && isValid()) {
    spec->setDXN(getDXN());
    if (!FailsForLackOfDXN(*spec, search)) return;
  }
  recoverDXN(spec);
  spec->setDXN(getDXN());
  search();
}

void ManagedSession::recoverDXN(const ServerSpecPtr& spec) {
  checkExpired();
  if (!HasCentralServerFailed(*spec)) return;
  ServerSpecPtr central = CentralServerOf(*spec);

  invalidate(central);
  const Text formerDXN = getDXN();
  selectSessionServer(central, getURI());
  MarkRecovered();
  ForgetCentralFailure();
  if (getDXN() != formerDXN) rebindToDXN();
}

}  // namespace Veklibhelper500
