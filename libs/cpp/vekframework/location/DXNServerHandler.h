#pragma once

#include <map>
#include <memory>

#include "platform/base/containers.h"
#include "platform/base/mutex.h"
#include "vekframework/AbstractServerHandler.h"
#include "vekframework/core/recovery.h"

namespace Veklibhelper500 {

// The handler of central servers. Users name one by host, by address or by its cluster's "@alias",
// so each is cached once under every name that it is known by: the copies differ only in GLT_NAME.
//
// To list a cluster, the directory has to reach one of its members, and looks for it in this very
// cache. For the length of a load, a bootstrap entry stands in for that member. The load asks its
// directories with the cache lock let go, so the other threads that look meanwhile do not see it;
// they see the bootstrap entries that no load of theirs or another's has under way.
//
// Loads of one name are made one at a time: a thread that needs the load that another is making
// waits for its outcome (see SingleFlight), and shares it.
//
// A look-up by a name whose port is malformed may throw VEKFrameworkException.
class DXNServerHandler : public AbstractServerHandler {
 public:
  using PingerIORs = Nimbra500::ZQMap<Text, Text>;

  static constexpr char16_t kBootstrapCluster[] = u"@____BOOTSTRAPCLUSTER";

  DXNServerHandler();

  // Of the spec only the cluster counts, and the name or else the dxn.
  bool getServerPropertyBag(const ServerSpecPtr& spec, BagSet& out) override;
  bool queryServer(const ServerSpecPtr& spec, bool filterValid, BagSet& out) override;

  // A spec that names no cluster gets the whole cache.
  bool queryCluster(const ServerSpecPtr& spec, bool filterValid, BagSet& out) override;

  // Both load the whole cluster of the spec's dxn, and do nothing unless both directories are
  // there. Entries are replaced name by name, and none is dropped. A caller that waited for
  // another's load of the name until its deadline passed gets the load's IOR_FAILURE.
  void buildServerInfo(const ServerSpecPtr& spec, const Text& uri,
                       DirectoryPtr& directory) override;
  void buildClusterInfo(const ServerSpecPtr& spec, const Text& uri,
                        DirectoryPtr& directory) override;

  // Does nothing.
  void clearServerInfo(const ServerSpecPtr& spec) override;

  // Marks the server under all its names.
  void invalidateServer(const ServerSpecPtr& spec) override;

  // Marks it too, as a server that let a call time out: a frozen process still accepts
  // connections, and each request to it waits for its whole time-out. Until it answers again, or
  // for as long as a VALID entry is good for, a load of its cluster asks the other members first
  // and takes no pinger from it, and the keep-alive pings it last. It is never left out: when the
  // others fail, it may have woken up.
  void markSilent(const ServerSpecPtr& spec) override;
  bool isSilent(const Text& name) const;

  // The members through which to reach the cluster of `name`: `name` alone while it is not silent,
  // and else every member that the cache knows, the silent ones last.
  Nimbra500::ZQArray<Text> RouteTo(const Text& name) const;

  // A mark read without the cache: under the name as given, or with the default port added.
  bool hasSilenceMark(const Text& server) const override;

  // One spec for each entry of the cluster.
  bool serversSpec(const ServerSpecPtr& spec, const Text& uri, const DirectoryPtr& directory,
                   Nimbra500::ZQArray<ServerSpecPtr>& out) override;

  // Sets the dxn and the cluster; the name and the kind only if no other kind is wanted.
  void fillServerSpec(const BagPtr& server, ServerSpecPtr& spec) override;

  // The first of the entries that are most likely to answer; null if there are none. It matters for
  // an alias, which finds the dead members of its cluster too.
  static BagPtr MostPromising(const BagSet& servers);

  void setBootstrapDirectory(const DirectoryPtr& directory) { m_bootstrapDirectory = directory; }

  // Makes or renews the bootstrap entry of a host, or of an alias from the first of its members in
  // the registry that answers, silent ones last; returns the one that answered. If none does it
  // throws the last failure, and changes nothing.
  Text buildBootstrapDXNInfo(const Text& name);

  // Loads every cached cluster again, through the first of its names that answers.
  void refreshClusterInfo(DirectoryPtr& directory);

  // Empty for a server that is not cached or has no pinger.
  Text getPingerIOR(const Text& dxn);

  // Replaces `pingers` by those of the VALID entries in the cluster of `dxn`, under each GLT_NAME.
  void getActivePingerIORs(Text dxn, PingerIORs& pingers);

  // If one of the bags is missing from the cache, all are put there as they are, but for the date.
  // Null bags are passed over.
  bool isDXNInfoMissing(const BagSet& servers);
  void updateDXNInfo(const BagSet& servers);

 private:
  void queryByName(const QBQuery::Terms& scope, const Text& name, BagSet& out) const;
  BagPtr getDXNInfo(const Text& dxn);
  bool removeDXNInfo(const BagPtr& server);
  void removeBootstrapDXNInfo(const Text& name);
  void RemoveMatches(const QBQuery::Terms& terms);

  // False if the member gave no servers: its store could not be reached, and it has not answered.
  bool loadDXNInfo(const Text& name, const DirectoryPtr& directory);
  void LoadThroughLikeliest(const Text& name, const DirectoryPtr& directory);
  Text BootstrapFrom(const Nimbra500::ZQArray<Text>& members);
  void buildDXNInfo(const BagArray& rows);
  bool RefreshThrough(const Text& name, const Text& cluster, DirectoryPtr& directory);
  enum class Pinger { kFetched, kFailed, kUnasked };
  // Within what is left of the caller's recovery; kUnasked if that was too little.
  Pinger FetchPinger(const BagPtr& server, const Text& name, const Text& key);
  void KeepSilence(const BagPtr& row) const;

  // The server that the entries of `name` stand for, as ZQ_SERVER gives it; empty for a cluster.
  Text ServerOf(const Text& name) const;
  // The place of the mark of the server of `name` (see SilentSince), if it holds; none for a name
  // that the cache cannot look up.
  std::optional<std::uint64_t> SilentMark(const Text& name) const;
  // The members of the cluster of `name` with the silent ones last, the earliest marked first.
  Nimbra500::ZQArray<Text> SilentLast(const Nimbra500::ZQArray<Text>& names) const;
  Nimbra500::ZQArray<Text> MembersBeside(const Text& name) const;

  void ForEachEntryOf(const ServerSpecPtr& spec, const auto& mark);

  // How many loads under way use the bootstrap entry of each name, in lower case.
  class Scaffolds {
   public:
    void Add(const Text& name);
    void Remove(const Text& name);
    int Uses(const Text& name) const;

   private:
    mutable Nimbra500::Mutex m_mutex;  // Held across no call.
    std::map<Text, int> m_uses VEK_GUARDED_BY(m_mutex);
  };
  class Scaffolding;
  // Whether the bootstrap entry of `name` stands in for a member in another thread's load, and is
  // none of the calling thread's business.
  bool IsAnothersScaffold(const Text& name) const;

  DirectoryPtr m_bootstrapDirectory;
  std::shared_ptr<SingleFlight> m_loads = std::make_shared<SingleFlight>();  // Copies share it.
  std::shared_ptr<Scaffolds> m_scaffolds = std::make_shared<Scaffolds>();    // Copies share it.
};

}  // namespace Veklibhelper500
