// The periodic duties of the session table. They have no timer: whoever calls `pulse` runs them.

#include <algorithm>
#include <vector>

#include "platform/base/trace.h"
#include "vekframework/IDirectory.h"
#include "vekframework/ManagedSessions.h"
#include "vekframework/core/framework_errors.h"
#include "vekframework/core/recovery.h"
#include "vekframework/core/session_id_mask.h"
#include "vekframework/location/server_calls.h"
#include "vekframework/services/ManagedSession.h"
#include "vekframework/services/ServiceMgr.h"
#include "veklibhelper/service_names.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

constexpr char kTraceSource[] = "ManagedSessions";

bool IsDue(const std::atomic<STime>& stamp, std::int32_t interval, STime now) {
  return now > stamp.load(std::memory_order_relaxed) + STimeSpan(interval);
}

bool TakeIfDue(std::atomic<STime>& stamp, std::int32_t interval, STime now) {
  if (!IsDue(stamp, interval, now)) return false;
  stamp.store(now, std::memory_order_relaxed);
  return true;
}

// Empty for a URI that stands for no logon.
SWCharString SessionIdOf(const SWCharString& uri) {
  const std::size_t sign = uri.rfind(u'=');
  return sign == uri.npos || uri == kServerToServerUri ? SWCharString() : uri.substr(sign + 1);
}

}  // namespace

bool ManagedSessions::IsPulseDue() const {
  const STime now = STime::GetCurrentTime();
  return IsDue(m_pingStamp, PING_INTERVAL, now) || IsDue(m_cacheStamp, CACHEMGR_INTERVAL, now) ||
         IsDue(m_serverPingStamp, PINGSERVERS_INTERVAL, now) || m_serverPings->IsOwed();
}

void ManagedSessions::pulse(bool fromScanner) {
  const auto manager = Manager();
  if (!manager) return;

  std::unique_lock stamps(m_stampsMutex);
  const STime now = STime::GetCurrentTime();
  const bool agesCaches = TakeIfDue(m_cacheStamp, CACHEMGR_INTERVAL, now);
  const bool pingsSessions = TakeIfDue(m_pingStamp, PING_INTERVAL, now);
  bool pingsServers = TakeIfDue(m_serverPingStamp, PINGSERVERS_INTERVAL, now);
  if (pingsServers) {
    m_serverPings->Begin();
  } else {
    pingsServers = m_serverPings->TakeOwed();
  }
  stamps.unlock();

  // A caller's call that runs the pings waits for one question's time at most, at the central
  // servers and the job servers together, not for one to each silent server. The central servers
  // that are left out are asked at the next session ping; the job servers at the next pulse.
  std::optional<RecoveryDeadline> bound;
  if (!fromScanner && (pingsSessions || pingsServers)) {
    bound.emplace(STimeSpan(ServerController::kPingTimeoutMs));
  }
  if (pingsSessions) MapOutOfMemory([&] { PingSessions(*manager); });
  if (agesCaches) manager->manageCache(fromScanner);
  if (pingsServers) {
    const KeepAliveRound::Run run(*m_serverPings);
    manager->pingServers();
  }
}

void ManagedSessions::PingSessions(ServiceMgr& manager) {
  // The table is not locked during the calls: behind a server that hangs, the first request for a
  // new session would hold up all other requests.
  ServersById moved;
  const IdsByServer listed = ListSessionIds(moved);
  // The servers that carry no silence mark come first: the sessions at the members that answer
  // are pinged before the bound of a ping run in a call can be spent on one that is silent.
  std::vector<const IdsByServer::value_type*> order;
  for (const auto& entry : listed) order.push_back(&entry);
  std::ranges::stable_partition(order, [&](const IdsByServer::value_type* entry) {
    return !manager.hasSilenceMark(
        MakeRef<ServerSpec>(entry->first, ServerKinds::DXN, entry->first));
  });

  ServerController::PingRound round;
  for (const IdsByServer::value_type* entry : order) {
    const auto& [server, ids] = *entry;
    SeqSessionIds sequence;
    for (const Text& id : ids) sequence.append(id.c_str());

    ServersById replies;
    manager.pingDXN(server, sequence, replies, round);
    for (const auto& [id, answeringServer] : replies) moved[id] = answeringServer;
  }

  MRWLockHelper guard(this);
  // The sessions that moved are learnt again at the next ping.
  if (!guard.lockModify()) return;
  m_sessionServers.swap(moved);
  guard.releaseLock();
  VEK_TRACE("ping done");
}

// `moved` gets the ids that are listed under another server than their session's.
ManagedSessions::IdsByServer ManagedSessions::ListSessionIds(ServersById& moved) {
  MRWLockHelper guard(this);
  guard.lock();
  VEK_TRACE("pinging ...");
  VEK_TRACE("number of sessions = %1", m_sessions.size());

  IdsByServer ids;
  for (const auto& [key, session] : m_sessions) {
    if (session->isExpired()) continue;
    const ManagedSession::Logon logon = session->GetLogon();
    VEK_TRACE("session id = %1", MaskSessionId(logon.uri));
    const Text id = SessionIdOf(logon.uri);
    if (id.empty()) continue;

    const auto standIn = m_sessionServers.find(id);
    const bool hasMoved = standIn != m_sessionServers.end() && !standIn->second.empty();
    if (hasMoved) moved.insert(*standIn);
    ids[hasMoved ? standIn->second : logon.dxn].push_back(id);
  }
  return ids;
}

}  // namespace Veklibhelper500
