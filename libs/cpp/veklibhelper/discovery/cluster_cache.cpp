#include "veklibhelper/cluster_cache.h"

#include <algorithm>
#include <iterator>
#include <mutex>

#include "platform/base/socket.h"
#include "platform/base/socks_helpers.h"
#include "platform/base/string_helper.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;
using Cache = CGLTClusterCacheManager;
using MemberSet = Cache::MemberSet;

constexpr char16_t kMembersKey[] = u"DXNClusterMembers";
constexpr std::int32_t kCentralServerPort = 6400;

MemberSet ToSet(const SWCharString& list) {
  MemberSet members;
  Cache::ClusterListToSet(list, members);
  return members;
}

SWCharString ToList(const MemberSet& members) {
  SWCharString list;
  Cache::ClusterSetToList(members, list);
  return list;
}

MemberSet Without(const MemberSet& members, const MemberSet& unwanted) {
  MemberSet rest;
  std::set_difference(members.begin(), members.end(), unwanted.begin(), unwanted.end(),
                      std::inserter(rest, rest.end()));
  return rest;
}

ZQArray<Registry::Value> ReadClusters(const Registry& key) {
  ZQArray<Registry::Value> values = key.EnumerateValues();
  std::erase_if(values, [](const auto& value) { return !Cache::IsClusterName(value.name); });
  return values;
}

Registry::Value FindClusterOf(const Registry& key, const SWCharString& server) {
  Registry::Value found{{}, server};
  std::size_t partialMatches = 0;
  for (const Registry::Value& cluster : ReadClusters(key)) {
    for (const SWCharString& member : SStrTok(cluster.data, u";")) {
      bool partial = false;
      if (CZQSocket::matchhosts(server, member, kCentralServerPort, &partial)) return cluster;
      if (!partial) continue;
      found = cluster;
      ++partialMatches;
    }
  }
  if (partialMatches > 1) throw MultiClusterException();
  return found;
}

void RemoveFromOtherClusters(const Registry& key, const SWCharString& newCluster,
                             const MemberSet& movers) {
  for (const auto& [cluster, list] : ReadClusters(key)) {
    if (cluster.equalsNoCase(newCluster)) continue;
    const MemberSet members = ToSet(list);
    const MemberSet rest = Without(members, movers);
    if (rest.size() == members.size()) continue;
    if (rest.empty()) {
      key.DeleteValue(cluster);
    } else {
      key.WriteValue(cluster, ToList(rest));
    }
  }
}

SWCharString Appended(SWCharString list, const MemberSet& members) {
  if (!members.empty() && !list.empty() && !list.ends_with(u';')) list += u';';
  // That ";" has made a member of the last piece, which must not be listed twice.
  return list + ToList(Without(members, ToSet(list)));
}

}  // namespace

CGLTClusterCacheManager::CGLTClusterCacheManager() : m_machineKey(kMembersKey) {}

CGLTClusterCacheManager::CGLTClusterCacheManager(const SWCharString& subKey)
    : m_machineKey(subKey) {}

CGLTClusterCacheManager::CGLTClusterCacheManager(const CGLTClusterCacheManager& other)
    : m_machineKey(other.m_machineKey) {}

CGLTClusterCacheManager& CGLTClusterCacheManager::operator=(const CGLTClusterCacheManager& other) {
  m_machineKey = other.m_machineKey;
  return *this;
}

bool CGLTClusterCacheManager::IsClusterName(const SWCharString& name) {
  return name.starts_with(u'@');
}

void CGLTClusterCacheManager::ClusterSetToList(const MemberSet& members, SWCharString& list) {
  list.clear();
  for (const SWCharString& member : members) list << SocksHelpers::QuoteForRegistry(member) << u';';
}

bool CGLTClusterCacheManager::ClusterListToSet(const SWCharString& list, MemberSet& members) {
  ZQArray<SWCharString> items = SplitString(list, u';');
  items.pop_back();  // No ";" ends it.

  members.clear();
  for (const SWCharString& item : items) {
    if (!item.empty()) members.insert(SocksHelpers::UnquoteForRegistry(item));
  }
  return !members.empty();
}

bool CGLTClusterCacheManager::GetCachedMembers(const SWCharStringCI& name, SWCharString& cluster,
                                               SWCharString& members) const {
  const std::lock_guard lock(m_lock);
  const SWCharString wanted = name;  // It may be one of the outputs.
  cluster.clear();
  members.clear();

  const UserGLTClusterMembersRegistry key(kMembersKey);
  const Registry::Value found = IsClusterName(wanted)
                                    ? Registry::Value{wanted, key.ReadValue(wanted)}
                                    : FindClusterOf(key, wanted);
  cluster = found.name;
  members = found.data;
  return !members.empty();
}

void CGLTClusterCacheManager::UpdateCache(const SWCharString& cluster, const SWCharString& members,
                                          bool keepOld) {
  const std::lock_guard lock(m_lock);
  const UserGLTClusterMembersRegistry key(kMembersKey);
  if (!IsClusterName(cluster)) return RemoveFromOtherClusters(key, cluster, ToSet(members));

  const SWCharString stored = key.ReadValue(cluster);
  if (stored.equalsNoCase(members)) return;

  const MemberSet before = ToSet(stored);
  const MemberSet after = ToSet(members);
  RemoveFromOtherClusters(key, cluster, Without(after, before));
  const SWCharString list = keepOld ? Appended(members, Without(before, after)) : members;
  key.WriteValue(cluster, SocksHelpers::DXNListToLower(list));
}

}  // namespace Veklibhelper500
