// The look-ups in the cache of central servers. dxn_loading.cpp fills it.

#include "vekframework/location/DXNServerHandler.h"

#include <algorithm>
#include <functional>

#include "platform/base/socket.h"
#include "platform/base/trace.h"
#include "vekframework/AbstractNewServerHandler.h"
#include "vekframework/VEKFrameworkException.h"
#include "vekframework/core/framework_errors.h"
#include "vekframework/location/dxn_names.h"
#include "vekframework/location/server_news.h"
#include "vekframework/location/server_state.h"
#include "veklibhelper/cluster_cache.h"
#include "veklibhelper/property_ids.h"
#include "veklibhelper/server/short_host_name.h"
#include "veklibhelper/service_names.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

using namespace PropId;

constexpr char kTraceSource[] = "DXNServerHandler";

constexpr int kPinger = AbstractNewServerHandler::SERVER_PINGER;

// The one name fills both the name and the dxn, so getServerPropertyBag takes the same value from
// either. With an empty name, only the cluster narrows the look-up.
ServerSpecPtr CentralSpec(const SWCharString& name, const SWCharString& cluster) {
  return NewCounted<ServerSpec>(name, ServerKinds::DXN, name, cluster);
}

// The lower, the likelier the server is to answer.
int Doubt(const BagPtr& server) {
  // VALID gives 0, an INVALID entry still reported alive gives 1, and whatever is left, such as
  // INVALID_FAILED, gives 2.
  if (HasValidity(server, AbstractServerHandler::VALID)) return 0;
  const bool hasOnlyAged =
      HasValidity(server, AbstractServerHandler::INVALID) && IsReportedAlive(server);
  return hasOnlyAged ? 1 : 2;
}

}  // namespace

// These four properties are the ones that the look-ups below put in their terms, so kind and group
// need no index here.
DXNServerHandler::DXNServerHandler()
    : AbstractServerHandler(
          {ZQ_CLUSTER_NAME, ZQ_GLT_NAME, ZQ_SERVER, ZQ_NAME},
          {CaseInsensComparator, DXNComparator, CaseInsensComparator, CaseInsensComparator}) {
  // addQueryProperty appends a comma and a name to this list, so it must not be empty or end in a
  // comma.
  m_queryIDs = u"ZQ_SERVER_NAME, ZQ_SERVER_IS_ALIVE, ZQ_SERVER_IOR";
}

bool DXNServerHandler::getServerPropertyBag(const ServerSpecPtr& spec, BagSet& out) {
  const Text name = spec->getName().empty() ? spec->getDXN() : spec->getName();
  // queryByName returns without touching `out` when the cache is empty, so earlier results have to
  // go first.
  out.clear();
  MapOutOfMemory([&] {
    QBQuery::Terms scope;
    if (!spec->getCluster().empty()) scope[ZQ_CLUSTER_NAME] = spec->getCluster();
    if (name.empty()) {
      query(scope, out);
    } else {
      queryByName(scope, name, out);
    }
  });
  // Another load's bootstrap entry only stands in for a member, so it must not pass for a cached
  // server. A caller that names the bootstrap cluster itself still gets them all.
  if (spec->getCluster() != kBootstrapCluster) {
    std::erase_if(out, [&](const BagPtr& entry) {
      return ReadText(*entry, ZQ_CLUSTER_NAME) == kBootstrapCluster &&
             IsAnothersScaffold(ReadText(*entry, ZQ_GLT_NAME));
    });
  }
  VEK_TRACE("queryServer(): results=%1", out.size());
  return !out.empty();
}

void DXNServerHandler::queryByName(const QBQuery::Terms& scope, const Text& name,
                                   BagSet& out) const {
  // This comes before the name is parsed, so with an empty cache even a malformed port does not
  // throw.
  if (getServers()->size() == 0) return;

  const auto finds = [&](int id, const Text& value) {
    QBQuery::Terms terms = scope;
    terms[id] = value;
    return query(terms, out);
  };
  // The first property that matches ends the search. An entry cached under exactly this name is
  // therefore found before its port is looked at.
  if (finds(ZQ_SERVER, name) || finds(ZQ_NAME, name) || finds(ZQ_GLT_NAME, name)) return;

  if (CGLTClusterCacheManager::IsClusterName(name)) {
    const auto cluster = scope.find(ZQ_CLUSTER_NAME);
    // `finds` would overwrite the cluster term of the scope. With a scope of "@east" and the name
    // "@west", it would return the members of "@west", so a scope with another cluster finds
    // nothing.
    if (cluster == scope.end() || cluster->second.equalsNoCase(name)) finds(ZQ_CLUSTER_NAME, name);
    return;
  }

  const DXNHostPort server(name);
  if (server.port == DXNHostPort::kMalformedPort) ThrowInvalidPort(name.c_str());
  // The full host is tried under all its address keys before any shorter form, so the closest
  // match wins. The loop ends when ShortHostName has nothing shorter to give.
  for (std::optional<Text> host = server.host; host; host = ShortHostName(*host)) {
    for (const Text& key : AddressKeysOf(*host, server.port)) {
      if (finds(ZQ_GLT_NAME, key)) return;
    }
  }
}

bool DXNServerHandler::queryServer(const ServerSpecPtr& spec, bool filterValid, BagSet& out) {
  if (getServerPropertyBag(spec, out) && filterValid) filterServers(out, VALID);
  return !out.empty();
}

bool DXNServerHandler::queryCluster(const ServerSpecPtr& spec, bool filterValid, BagSet& out) {
  const ServerSpecPtr anyMember = NewCounted<ServerSpec>(*spec);
  anyMember->setName(ServerSpec::UNSPECIFIED);
  // Clearing the name alone would not do: getServerPropertyBag falls back to the dxn and would
  // find one server instead of the cluster.
  anyMember->setDXN(ServerSpec::UNSPECIFIED);
  return queryServer(anyMember, filterValid, out);
}

BagPtr DXNServerHandler::MostPromising(const BagSet& servers) {
  // An empty set has no element to dereference. Among equals the first wins: doubts of 2, 1 and 1
  // give the second entry.
  return servers.empty() ? nullptr : *std::ranges::min_element(servers, {}, Doubt);
}

// The base reaches this through ClearOlderEntries, so on that path no entry of this cache is
// removed and no drop is made known.
void DXNServerHandler::clearServerInfo(const ServerSpecPtr&) {}

// Widens what the spec finds to every entry with the same server and cluster. `mark` must bear
// repetition: a server cached under two names and found by one is marked three times, once as
// found and twice as an alias.
void DXNServerHandler::ForEachEntryOf(const ServerSpecPtr& spec, const auto& mark) {
  BagSet found;
  getServerPropertyBag(spec, found);
  for (const BagPtr& server : found) {
    BagSet aliases;
    query({{ZQ_SERVER, ReadText(*server, ZQ_SERVER)},
           {ZQ_CLUSTER_NAME, ReadText(*server, ZQ_CLUSTER_NAME)}},
          aliases);
    mark(server);
    for (const BagPtr& alias : aliases) mark(alias);
  }
}

void DXNServerHandler::invalidateServer(const ServerSpecPtr& spec) {
  ForEachEntryOf(spec, [&](const BagPtr& entry) {
    SetValidity(entry, INVALID_FAILED);
    // The validity sits on the cached bag, but the news is kept apart under the server's key,
    // where a load that fetches a new bag can still find the failure.
    News().HearFailed(ServerNews::KeyOf(ReadText(*entry, ZQ_SERVER)));
  });
}

// ---- Silent servers.

void DXNServerHandler::markSilent(const ServerSpecPtr& spec) {
  ForEachEntryOf(spec, [&](const BagPtr& entry) {
    SetValidity(entry, INVALID_FAILED);
    // Noted under ZQ_SERVER, the name that ServerOf returns, so isSilent finds the mark by
    // whichever cached name it is asked.
    NoteSilence(ReadText(*entry, ZQ_SERVER));
  });
}

bool DXNServerHandler::isSilent(const Text& name) const { return SilentMark(name).has_value(); }

std::optional<std::uint64_t> DXNServerHandler::SilentMark(const Text& name) const {
  try {
    return SilentSince(ServerOf(name));
  } catch (const VEKFrameworkException&) {
    return {};  // A name that the cache cannot look up has no entry to be silent in.
  }
}

SWCharString DXNServerHandler::ServerOf(const Text& name) const {
  if (CGLTClusterCacheManager::IsClusterName(name)) return {};
  BagSet found;
  MapOutOfMemory([&] { queryByName({}, name, found); });
  // A name that is not cached stands for itself, so a mark noted under that very name can still be
  // found.
  return found.empty() ? name : ReadText(**found.begin(), ZQ_SERVER);
}

ZQArray<SWCharString> DXNServerHandler::RouteTo(const Text& name) const {
  if (!isSilent(name)) return {name};
  return SilentLast(MembersBeside(name));
}

bool DXNServerHandler::hasSilenceMark(const Text& server) const {
  if (AbstractServerHandler::hasSilenceMark(server)) return true;
  const DXNHostPort parts(server);
  return !parts.hasPort &&
         AbstractServerHandler::hasSilenceMark(CZQSocket::appendPort(parts.host, parts.port));
}

ZQArray<SWCharString> DXNServerHandler::SilentLast(const ZQArray<Text>& names) const {
  ZQArray<std::pair<std::uint64_t, Text>> silent;
  ZQArray<Text> ordered;
  for (const Text& name : names) {
    // Each mark is read once and kept for the sort, so a mark that another thread sets meanwhile
    // cannot upset the order. Given A marked at 7, B unmarked and C marked at 3, the result is B,
    // C, A.
    if (const auto since = SilentMark(name)) {
      silent.emplace_back(*since, name);
    } else {
      ordered.push_back(name);
    }
  }
  // The earliest marked is the likeliest to have woken up, and the one that has just let a call
  // time out the least likely.
  std::ranges::stable_sort(silent, {}, [](const auto& mark) { return mark.first; });
  for (const auto& [since, name] : silent) ordered.push_back(name);
  return ordered;
}

ZQArray<SWCharString> DXNServerHandler::MembersBeside(const Text& name) const {
  BagSet entries;
  MapOutOfMemory([&] { queryByName({}, name, entries); });
  ZQSet<Text> clusters;
  for (const BagPtr& entry : entries) clusters.insert(ReadText(*entry, ZQ_CLUSTER_NAME));

  ZQArray<Text> members{name};
  // The server of `name` counts as seen, since `name` already heads the list. If `name` is an
  // alias entry of S1 in a cluster of S1 and S2, the result is `name` and S2.
  ZQSet<Text> seen{ServerOf(name).lowerCased()};
  for (const Text& cluster : clusters) {
    // Hosts in the bootstrap cluster need not belong together, so they are no way to reach each
    // other's cluster.
    if (cluster.equalsNoCase(kBootstrapCluster)) continue;
    BagSet inCluster;
    query({{ZQ_CLUSTER_NAME, cluster}}, inCluster);
    for (const BagPtr& member : inCluster) {
      const Text server = ReadText(*member, ZQ_SERVER);
      if (!server.empty() && seen.insert(server.lowerCased()).second) members.push_back(server);
    }
  }
  return members;
}

bool DXNServerHandler::serversSpec(const ServerSpecPtr& spec, const Text&, const DirectoryPtr&,
                                   ZQArray<ServerSpecPtr>& out) {
  BagSet members;
  // Invalid members are included, and a server cached under two names yields two specs with the
  // same name.
  if (!queryCluster(spec, false, members)) return false;
  MapOutOfMemory([&] {
    for (const BagPtr& member : members) {
      ServerSpecPtr memberSpec = MakeRef<ServerSpec>(Text(), ServerKinds::UNSPECIFIED, Text());
      fillServerSpec(member, memberSpec);
      out.push_back(memberSpec);
    }
  });
  return true;
}

void DXNServerHandler::fillServerSpec(const BagPtr& server, ServerSpecPtr& spec) {
  const Text name = ReadText(*server, ZQ_SERVER);
  // Takes ZQ_SERVER where the base takes ZQ_GLT_NAME, so all aliases of a server give the same
  // dxn.
  spec->setDXN(name);
  spec->setCluster(ReadText(*server, ZQ_CLUSTER_NAME));
  if (spec->getKind().empty()) spec->setKind(ServerKinds::DXN);
  // Must follow the line that fills in the kind. A spec of another kind keeps its own name,
  // because the central server is only its dxn.
  if (spec->getKind().equalsNoCase(ServerKinds::DXN)) spec->setName(name);
}

BagPtr DXNServerHandler::getDXNInfo(const Text& dxn) {
  BagSet found;
  queryServer(CentralSpec(dxn, ServerSpec::UNSPECIFIED), false, found);
  return MostPromising(found);
}

SWCharString DXNServerHandler::getPingerIOR(const Text& dxn) {
  const BagPtr server = getDXNInfo(dxn);
  if (!server) return {};
  const auto pinger = FindText(*server, kPinger);
  VEK_ASSERT(pinger, ReportedAs("(bFound==true)"),
             "DXNServerHandler() - cannot find ping ior for dxn: %1", dxn);
  return pinger.value_or(Text());
}

// `dxn` is taken by value, so it survives the clearing of `pingers` even if the caller passes a
// key of that map.
void DXNServerHandler::getActivePingerIORs(Text dxn, PingerIORs& pingers) {
  pingers.clear();
  const BagPtr server = getDXNInfo(dxn);
  if (!server) return;
  VEK_ASSERT(FindText(*server, ZQ_CLUSTER_NAME), ReportedAs("(bFound==true)"),
             "DXNServerHandler()::getActivePingerIORs - cannot find cluster name for dxn: %1", dxn);
  const Text cluster = ReadText(*server, ZQ_CLUSTER_NAME).trimmed();
  // Without a cluster the query below would match the whole cache and mix in pingers of unrelated
  // clusters.
  if (cluster.empty()) return;

  BagSet members;
  queryServer(CentralSpec(ServerSpec::UNSPECIFIED, cluster), true, members);
  for (const BagPtr& member : members) {
    const auto pinger = FindText(*member, kPinger);
    // A member without a pinger is passed over, and the others are still collected.
    if (!VEK_ASSERT(pinger, ReportedAs("false"), "Failed to get pinger ior")) continue;
    const auto key = FindText(*member, ZQ_GLT_NAME);
    if (VEK_ASSERT(key, ReportedAs("false"), "Failed to get dxn name")) pingers[*key] = *pinger;
  }
}

bool DXNServerHandler::isDXNInfoMissing(const BagSet& servers) {
  return std::ranges::any_of(servers, [&](const BagPtr& server) {
    if (!server) return false;
    const auto spec =
        CentralSpec(ReadText(*server, ZQ_GLT_NAME), ReadText(*server, ZQ_CLUSTER_NAME));
    BagSet found;
    // An entry that is there but invalid is not missing, whereas one cached only under another
    // cluster is.
    return !queryServer(spec, false, found);
  });
}

}  // namespace Veklibhelper500
