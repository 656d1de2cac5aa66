#pragma once

// The members of the clusters of central servers, as remembered in the registry. Each cluster is a
// value named "@cluster" that holds a member list: "host:port;host;", every member quoted by
// `SocksHelpers::QuoteForRegistry` and followed by ";".

#include "platform/base/containers.h"
#include "platform/base/critical_section.h"
#include "platform/base/export.h"
#include "platform/base/registry.h"
#include "platform/base/string.h"

class VEK_API GLTClusterMembersRegistry : public Nimbra500::EnterpriseRegistry {
 public:
  explicit GLTClusterMembersRegistry(Nimbra500::WideText subKey) : EnterpriseRegistry(subKey) {}
};

class VEK_API UserGLTClusterMembersRegistry : public Nimbra500::UserCompanyRegistry {
 public:
  explicit UserGLTClusterMembersRegistry(Nimbra500::WideText subKey)
      : UserCompanyRegistry(u"Enterprise") {
    AppendSubKey(subKey);
  }
};

namespace Veklibhelper500 {

// A server's name is too vague to tell its cluster.
class VEK_API MultiClusterException {};

// Keeps nothing in memory. Any thread may call; the calls of one object run one at a time, but are
// not ordered against those of other objects or processes.
//
// An ordinary user may not write the machine's registry. So whichever machine-wide key a cache is
// given, its clusters are in the user's key "Enterprise\DXNClusterMembers", which all caches share.
class VEK_API CGLTClusterCacheManager {
  using SWCharString = Nimbra500::SWCharString;

 public:
  using MemberSet = Nimbra500::ZQSet<Nimbra500::SWCharStringCI>;

  CGLTClusterCacheManager();
  explicit CGLTClusterCacheManager(const SWCharString& subKey);
  CGLTClusterCacheManager(const CGLTClusterCacheManager& other);
  CGLTClusterCacheManager& operator=(const CGLTClusterCacheManager& other);

  static bool IsClusterName(const SWCharString& name);

  // Both replace their output. Text after a list's last ";" is no member; false if there are none.
  static void ClusterSetToList(const MemberSet& members, SWCharString& list);
  static bool ClusterListToSet(const SWCharString& list, MemberSet& members);

  // Gives the cluster that `name` is or belongs to, and its member list as stored. A server of no
  // cluster gives an empty `cluster`, and its own name as `members`. False if `members` is empty.
  //
  // A server that is not a member as written may still be one with or without its domain. If that
  // goes for several members, even of one cluster, it throws MultiClusterException.
  bool GetCachedMembers(const Nimbra500::SWCharStringCI& name, SWCharString& cluster,
                        SWCharString& members) const;

  // Stores the member list in lower case, followed with `keepOld` by the members that it lacks.
  // Members new to the cluster leave all others; for a name without "@", that is all that happens.
  void UpdateCache(const SWCharString& cluster, const SWCharString& members, bool keepOld);

 private:
  Nimbra500::CS_Wrapper m_lock;  // Makes each read or update of the registry one step.
  GLTClusterMembersRegistry m_machineKey;
};

// The cache of the back-end servers.
class VEK_API CClusterCacheManagerBackend : public CGLTClusterCacheManager {
 public:
  CClusterCacheManagerBackend() : CGLTClusterCacheManager(u"DXNBackendClusterMembers") {}
};

}  // namespace Veklibhelper500
