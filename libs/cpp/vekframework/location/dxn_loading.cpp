// How the cache of central servers is filled and refreshed.

#include <algorithm>
#include <map>
#include <utility>

#include "platform/base/trace.h"
#include "vekframework/AbstractNewServerHandler.h"
#include "vekframework/VEKFrameworkException.h"
#include "vekframework/core/MRWLock.h"
#include "vekframework/core/framework_errors.h"
#include "vekframework/location/DXNServerHandler.h"
#include "vekframework/location/dxn_names.h"
#include "vekframework/location/manager_link.h"
#include "vekframework/location/server_calls.h"
#include "vekframework/location/server_news.h"
#include "vekframework/location/server_state.h"
#include "veklibhelper/property_ids.h"
#include "veklibhelper/service_names.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

using namespace PropId;

constexpr char kTraceSource[] = "DXNServerHandler";

// How many of the calling thread's loads use the bootstrap entry of a name, by the scaffolds of
// the handler and the name in lower case.
thread_local std::map<std::pair<const void*, SWCharString>, int> t_ownScaffolds;

ServerSpecPtr AnyCentralServerVia(const SWCharString& dxn, const SWCharString& cluster) {
  return NewCounted<ServerSpec>(ServerSpec::UNSPECIFIED, ServerKinds::DXN, dxn, cluster);
}

struct Answer {
  BagArray found;
  SWCharString member;  // Who gave it.
};

// The answer of the first member that does not fail, or else the last failure: of the last member,
// or of the one after which the recovery's time ran out.
Answer AskInTurn(IDirectory& directory, const ZQArray<SWCharString>& members) {
  for (const SWCharString& member : members) {
    try {
      BagArray found;
      AwayFromLocks([&] {
        directory.find(AnyCentralServerVia(member, ServerSpec::UNSPECIFIED), {}, {}, 0, found);
      });
      VEK_TRACE("Find a DXN for the cluster, dxn: %1", member);
      return {found, member};
    } catch (...) {
      if (&member == &members.back() || RecoveryDeadline::HasPassed()) throw;
    }
  }
  return {};
}

}  // namespace

// ---- Bootstrap entries.

void DXNServerHandler::Scaffolds::Add(const Text& name) {
  const std::lock_guard guard(m_mutex);
  ++m_uses[name];
}

void DXNServerHandler::Scaffolds::Remove(const Text& name) {
  const std::lock_guard guard(m_mutex);
  if (--m_uses[name] == 0) m_uses.erase(name);
}

int DXNServerHandler::Scaffolds::Uses(const Text& name) const {
  const std::lock_guard guard(m_mutex);
  const auto found = m_uses.find(name);
  return found == m_uses.end() ? 0 : found->second;
}

// For the length of a scope, the calling thread's load uses the bootstrap entry of `name`.
class DXNServerHandler::Scaffolding {
 public:
  Scaffolding(Scaffolds& scaffolds, const Text& name)
      : m_scaffolds(scaffolds), m_key(&scaffolds, name.lowerCased()) {
    m_scaffolds.Add(m_key.second);
    ++t_ownScaffolds[m_key];
  }
  ~Scaffolding() {
    if (--t_ownScaffolds[m_key] == 0) t_ownScaffolds.erase(m_key);
    m_scaffolds.Remove(m_key.second);
  }
  Scaffolding(const Scaffolding&) = delete;
  Scaffolding& operator=(const Scaffolding&) = delete;

 private:
  Scaffolds& m_scaffolds;
  const std::pair<const void*, SWCharString> m_key;
};

bool DXNServerHandler::IsAnothersScaffold(const Text& name) const {
  const std::pair<const void*, SWCharString> key(m_scaffolds.get(), name.lowerCased());
  const auto own = t_ownScaffolds.find(key);
  return m_scaffolds->Uses(key.second) > (own == t_ownScaffolds.end() ? 0 : own->second);
}

// ---- Single entries.

void DXNServerHandler::RemoveMatches(const QBQuery::Terms& terms) {
  BagSet matches;
  if (query(terms, matches)) getServers()->removeAll(matches);
}

bool DXNServerHandler::removeDXNInfo(const BagPtr& server) {
  RemoveMatches({{ZQ_GLT_NAME, ReadText(*server, ZQ_GLT_NAME)}});
  return true;
}

void DXNServerHandler::removeBootstrapDXNInfo(const Text& name) {
  RemoveMatches({{ZQ_GLT_NAME, name}, {ZQ_CLUSTER_NAME, kBootstrapCluster}});
}

SWCharString DXNServerHandler::buildBootstrapDXNInfo(const Text& name) {
  // A copy: the directory may be replaced while it is asked, with the cache lock let go.
  const DirectoryPtr bootstrap = m_bootstrapDirectory;
  if (!bootstrap) return {};
  const auto [found, member] = AskInTurn(*bootstrap, SilentLast(MembersOf(name)));
  VEK_ASSERT(found.GetSize() == 1, "buildBootstrapDXNInfo(): should find one");
  // Without an entry, the directory's look-up of the name would start this load again, and so on.
  if (found.empty() || !found.front()) ThrowNoIOR(name.c_str());

  removeBootstrapDXNInfo(name);
  const BagPtr& entry = found.front();
  ReplaceProperty(*entry, ZQ_GLT_NAME, name);
  ReplaceProperty(*entry, ZQ_SERVER, name);
  ReplaceProperty(*entry, ZQ_CLUSTER_NAME, kBootstrapCluster);
  ReplaceProperty(*entry, ZQ_SERVER_IS_ALIVE, 1);
  SetValidity(entry, VALID);
  addServer(entry);
  return member;
}

void DXNServerHandler::updateDXNInfo(const BagSet& servers) {
  // Another thread may have added them while the caller waited for the write side.
  if (!isDXNInfoMissing(servers)) return;
  for (const BagPtr& server : servers) {
    if (!server) continue;
    ReplaceProperty(*server, ZQ_SERVER_TIMESTAMP, CurrentStamp());
    removeDXNInfo(server);
    addServer(server);
  }
}

// ---- One cluster.

void DXNServerHandler::buildServerInfo(const ServerSpecPtr& spec, const Text&,
                                       DirectoryPtr& directory) {
  const Text name = spec->getDXN();
  // However many members, ports and names are left, the load ends with its time.
  const RecoveryDeadline deadline(RecoveryBudget());
  const bool isLanded = m_loads->Run(WithPort(name).lowerCased(), [&] {
    MapOutOfMemory([&] { LoadThroughLikeliest(name, directory); });
  });
  if (!isLanded) {
    VEK_TRACE("buildServerInfo(): the load of dxn %1 by another caller outlasts this one's time",
              name);
    ThrowNoIOR(name.c_str());
  }
}

void DXNServerHandler::buildClusterInfo(const ServerSpecPtr& spec, const Text& uri,
                                        DirectoryPtr& directory) {
  DXNServerHandler::buildServerInfo(spec, uri, directory);
}

// Each request to a silent server would wait for the whole time-out again, so the cluster is
// asked through its other members first, and through it only when they fail.
void DXNServerHandler::LoadThroughLikeliest(const Text& name, const DirectoryPtr& directory) {
  const ZQArray<Text> members = RouteTo(name);
  for (const Text& member : members) {
    try {
      if (loadDXNInfo(member, directory) || &member == &members.back()) return;
      VEK_TRACE("buildServerInfo(): dxn %1 is silent, and %2 gave no servers", name, member);
    } catch (const VEKFrameworkException& failure) {
      // This process lacks descriptors or memory, and would fail at every member.
      if (failure.errCode() == VEKFrameworkException::OUT_OF_MEMORY) throw;
      if (&member == &members.back() || RecoveryDeadline::HasPassed()) throw;
      VEK_TRACE("buildServerInfo(): dxn %1 is silent, and %2 failed: %3", name, member,
                failure.toString());
    }
  }
}

bool DXNServerHandler::loadDXNInfo(const Text& name, const DirectoryPtr& directory) {
  if (!directory || !m_bootstrapDirectory) return true;
  const Scaffolding scaffolding(*m_scaffolds, name);
  const Text member = buildBootstrapDXNInfo(name);

  BagArray rows;
  const NewsStamp asked = News().Ask();
  try {
    AwayFromLocks([&] {
      directory->find(AnyCentralServerVia(name, kBootstrapCluster), TEMP_URI, m_queryIDs, 0, rows);
    });
  } catch (...) {
    removeBootstrapDXNInfo(name);
    throw;
  }
  removeBootstrapDXNInfo(name);
  if (rows.empty()) return false;
  // It has answered, and is silent no longer, unless it was marked after it was asked.
  News().Hear(ServerNews::KeyOf(ServerOf(member)), ServerWord::Said::kAnswered, asked);
  buildDXNInfo(rows);
  return true;
}

void DXNServerHandler::buildDXNInfo(const BagArray& rows) {
  const std::int32_t now = CurrentStamp();
  ZQSet<Text> reached;
  for (const BagPtr& row : rows) {
    const Text reportedName = row ? ReadText(*row, ZQ_SERVER_NAME) : Text();
    if (reportedName.empty()) continue;
    const Text name = WithPort(reportedName);

    // A dead row must not displace the live one of the same server.
    const bool isAlive = IsReportedAlive(row);
    if (!isAlive && reached.contains(name)) continue;

    ReplaceProperty(*row, ZQ_SERVER_TIMESTAMP, now);
    ReplaceProperty(*row, ZQ_SERVER, name);
    const Text key = ServerNews::KeyOf(name);
    if (isAlive && News().Of(key).IsSilent(now, kCacheInterval / 2)) {
      // The member that gave the rows has not noticed yet.
      KeepSilence(row);
    } else if (!isAlive) {
      SetValidity(row, INVALID);
    } else {
      const Pinger pinger = FetchPinger(row, name, key);
      // Its older entries stay: it was not asked, and the row tells nothing of its pinger.
      if (pinger == Pinger::kUnasked) continue;
      if (pinger == Pinger::kFetched) reached.insert(name);
      // What another caller heard after the question was asked holds.
      const bool isFailed = pinger == Pinger::kFailed || News().Of(key).IsFailed();
      SetValidity(row, isFailed ? INVALID_FAILED : VALID);
    }

    for (const Text& alias : AliasesOf(name)) {
      const BagPtr entry = NewCounted<CPropWireObject>(*row);
      ReplaceProperty(*entry, ZQ_GLT_NAME, alias);
      removeDXNInfo(entry);
      addServer(entry);
    }
  }
}

DXNServerHandler::Pinger DXNServerHandler::FetchPinger(const BagPtr& server, const Text& name,
                                                       const Text& key) {
  const Text ior = ReadText(*server, ZQ_SERVER_IOR);
  VEK_TRACE("buildDXNInfo(): ior = %1", ior);

  // The load, and whoever waits on it, waits meanwhile: the wait is bounded as the handlers' other
  // requests to factories are, and a member that has fallen silent unnoticed costs only the probe.
  const NewsStamp asked = News().Ask();
  bool isProbeCut = false;  // A probe that the caller's time cut short shows nothing.
  const auto outcome = CallFactory(
      ior, AbstractNewServerHandler::INITIAL_TIMEOUT_IN_MILLISECONDS,
      [&](ImplServ_QUVAFactory& factory, CORBA_ORB& orb) {
        const std::uint32_t probeWait =
            RecoveryDeadline::TimeoutWithin(kProbeTimeoutMs).value_or(0);
        isProbeCut = probeWait < kProbeTimeoutMs;
        ThrowIfSilentToProbe(orb, ior, std::max<std::uint32_t>(probeWait, 1));
        isProbeCut = false;
        const CORBA_Object_var pinger = AwayFromLocks(
            [&] { return factory.newService(VEK_Char_Services::PING_IPinger, TEMP_URI); });
        ReplaceProperty(*server, AbstractNewServerHandler::SERVER_PINGER, IOROf(orb, pinger));
      });
  if (outcome.kind == FactoryOutcome::kOutOfTime || (outcome.isTimeOut && isProbeCut)) {
    return Pinger::kUnasked;
  }
  if (outcome.kind == FactoryOutcome::kRefused) {
    VEK_TRACE("buildDXNInfo: dxn= %1, ior = %2, exception: %3", name, ior, outcome.reason);
  } else if (outcome.kind == FactoryOutcome::kFailed) {
    VEK_TRACE("buildDXNInfo(): dxn= %1, ior = %2, system exception: %3", name, ior, outcome.reason);
  } else {
    News().Hear(key, ServerWord::Said::kAnswered, asked);
    return Pinger::kFetched;
  }
  if (outcome.isTimeOut) {
    NoteSilence(name);
    // The calls that wait for the cache lock would go on to it, unless the manager tells them.
    if (const ManagerLinkPtr manager = CurrentManager()) {
      manager->noteSilentServer(MakeRef<ServerSpec>(name, ServerKinds::DXN, name));
    }
  } else {
    News().Hear(key, ServerWord::Said::kFailed, asked);
  }
  return Pinger::kFailed;
}

// A silent server keeps its mark, and the pinger that it had, without being asked for one.
void DXNServerHandler::KeepSilence(const BagPtr& row) const {
  const Text name = ReadText(*row, ZQ_SERVER);
  VEK_TRACE("buildDXNInfo(): dxn %1 was found silent, not asked for a pinger", name);
  BagSet former;
  MapOutOfMemory([&] { queryByName({}, name, former); });
  for (const BagPtr& entry : former) {
    if (const auto pinger = FindText(*entry, AbstractNewServerHandler::SERVER_PINGER)) {
      ReplaceProperty(*row, AbstractNewServerHandler::SERVER_PINGER, *pinger);
      break;
    }
  }
  SetValidity(row, INVALID_FAILED);
}

// ---- All clusters.

void DXNServerHandler::refreshClusterInfo(DirectoryPtr& directory) {
  VEK_TRACE("refreshClusterInfo");
  BagSet entries;
  getServers()->bags(entries);
  ZQMap<Text, ZQSet<Text>> namesByCluster;
  MapOutOfMemory([&] {
    for (const BagPtr& entry : entries) {
      namesByCluster[ReadText(*entry, ZQ_CLUSTER_NAME).lowerCased()].insert(
          ReadText(*entry, ZQ_GLT_NAME).lowerCased());
    }
  });

  VEK_TRACE("refreshClusterInfo: refreshing %1 clusters", namesByCluster.size());
  for (const auto& [cluster, names] : namesByCluster) {
    VEK_TRACE("refreshClusterInfo(): refreshing cluster %1", cluster);
    for (const Text& name : names) {
      if (RefreshThrough(name, cluster, directory) || RecoveryDeadline::HasPassed()) break;
    }
  }
}

bool DXNServerHandler::RefreshThrough(const Text& name, const Text& cluster,
                                      DirectoryPtr& directory) {
  const ServerSpecPtr spec = AnyCentralServerVia(name, cluster);
  VEK_TRACE("refreshClusterInfo: refresh cluster info from dxn %1", name);
  try {
    buildClusterInfo(spec, TEMP_URI, directory);
    return true;
  } catch (const VEKFrameworkException& failure) {
    VEK_TRACE(
        // Misspelt on purpose: keep it as it is.
        "refreshClusterInfo: exception caugh when building cluster info for spec=%1 with error %2",
        spec->toString(), failure.toString());
    return false;
  }
}

}  // namespace Veklibhelper500
