#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/base/containers.h"
#include "platform/base/critical_section.h"
#include "platform/base/export.h"
#include "platform/broker/object.h"
#include "vekframework/DXNComparator.h"
#include "vekframework/IServerHandler.h"
#include "vekframework/QBQuery.h"
#include "vekframework/QBSet.h"

namespace Veklibhelper500 {

class SingleFlight;
class ServerNews;
class ServerWord;
struct NewsStamp;
struct LoadRow;

// The handler of every kind that has none of its own, and the base of those that do. It takes the
// servers that fit a spec in rotation, beginning at a random one.
//
// An entry never becomes VALID again: a later build replaces it. Nor is one dropped for its age.
// Only the rotation has a lock; for the rest see IServerHandler. Lack of memory throws
// VEKFrameworkException.
class VEK_API AbstractServerHandler : public IServerHandler {
 public:
  // Property ids.
  static constexpr int GLT_NAME = 183;  // The central server through which the entry was learnt.
  static constexpr int SERVER_NAME = 80;
  static constexpr int SERVER_VALID = 697;
  static constexpr int SERVER_TIMESTAMP = 698;  // When it was cached, in wrapping milliseconds.
  static constexpr int ZQ_TIMESTAMP = 242;

  // The values of SERVER_VALID.
  static constexpr int VALID = 0;
  static constexpr int INVALID = 1;         // Stopped, disabled, or cached too long ago.
  static constexpr int INVALID_FAILED = 2;  // Outlasts a build, until the server answers a probe.

  // How often `manageCache` is due, in milliseconds. An entry is good for half of that.
  static constexpr std::int32_t kCacheInterval = 120000;

  static constexpr char16_t DEFAULT_QUERY_IDS[] =
      u"ZQ_SERVER_NAME, ZQ_SERVER_KIND, ZQ_SERVER_IS_ALIVE, ZQ_SERVER_IOR, ZQ_TIMESTAMP, "
      u"ZQ_DISABLED";

  AbstractServerHandler();

  // With these indexes on the cache in place of the usual ones.
  AbstractServerHandler(const Nimbra500::ZQArray<int>& indexes,
                        const Nimbra500::ZQArray<Comparator>& comparators);

  // A copy shares the cache, and goes on with the rotation by itself.
  AbstractServerHandler(const AbstractServerHandler& other);
  AbstractServerHandler& operator=(const AbstractServerHandler& other);
  ~AbstractServerHandler() override;

  void manageCache() override;

  // These replace `out`. A spec that names a server ignores its group. One that is
  // SERVER_UNPREFERRED finds the others of the kind, and the named server only for want of any.
  // Faulty criteria find nothing.
  bool queryServer(const ServerSpecPtr& spec, bool filterValid, BagSet& out) override;
  bool queryCluster(const ServerSpecPtr& spec, bool filterValid, BagSet& out) override;

  // These ask under TEMP_URI, whatever `uri` is. Without a directory they do nothing. The servers'
  // older entries stay until every server of the load has been probed, and are then replaced with
  // no wait between. A load of the same servers that another thread has under way is not made
  // again: the caller waits for its outcome, until its own deadline. Each word about a server is
  // dated by when its question was asked, and the newest holds: a server that other threads fail
  // or mark silent after the load's last question to it stays INVALID_FAILED, and one that they
  // drop after the load asked the directory is not cached. A probe waits no longer than the
  // caller's recovery has left; one that it cannot make leaves the server as it was.
  void buildServerInfo(const ServerSpecPtr& spec, const Text& uri,
                       DirectoryPtr& directory) override;
  void buildClusterInfo(const ServerSpecPtr& spec, const Text& uri,
                        DirectoryPtr& directory) override;

  // A spec without a name stands for all servers of its kind. What a load asked of the directory
  // before the drop does not bring the servers back.
  void clearServerInfo(const ServerSpecPtr& spec) override;
  void invalidateServer(const ServerSpecPtr& spec) override;

  // Invalidates it as a server that let a call time out. Until it answers again, or for as long as
  // a VALID entry is good for, a load that lists it alive keeps it failed without probing it: a
  // frozen process would let each probe wait for its whole time-out.
  virtual void markSilent(const ServerSpecPtr& spec);

  // Marks the server of that ZQ_SERVER name silent without touching the cache, which needs no
  // cache lock; `markSilent` also fails its entries.
  void noteSilence(const Text& server) { NoteSilence(server); }

  // Whether the server of that ZQ_SERVER name has been marked silent, and has neither answered
  // since nor been marked too long ago. It reads no cache, and so needs no cache lock.
  virtual bool hasSilenceMark(const Text& server) const;
  // The marks kept, lapsed ones too until the next `manageCache`.
  std::size_t silenceMarkCount() const;

  // For a spec that prefers a group, the same without the group.
  bool serversSpec(const ServerSpecPtr& spec, const Text& uri, const DirectoryPtr& directory,
                   Nimbra500::ZQArray<ServerSpecPtr>& out) override;

  // All look-ups of one kind share one rotation.
  BagPtr selectServer(const BagSet& servers) override;

  void fillServerSpec(const BagPtr& server, ServerSpecPtr& spec) override;
  void pingServers() override;
  bool getServerIOR(const BagPtr& server, const ServerSpecPtr& spec, Text& ior) override;

  // This class's own virtual operations follow in the order of their slots.
 protected:
  // The select list for a build on behalf of `spec`.
  virtual Text getEffectiveQueryIDs(const ServerSpecPtr& spec);

 public:
  // Adds the term of the spec's criteria to `query`, and leaves them parsed in the spec. False if
  // they are faulty.
  virtual bool processCriteria(const ServerSpecPtr& spec, QBQueryPtr& query);

  // The entries that `spec` stands for, whatever their validity, its group and its preference.
  virtual bool getServerPropertyBag(const ServerSpecPtr& spec, BagSet& out);

  // The terms of `queryServer`, but for the criteria.
  virtual QBQueryPtr buildServerQuery(const ServerSpecPtr& spec);

  // An index finds only the servers that are cached after it was added. False for an empty name.
  bool addIndexProperty(int id, Comparator comparator = defaultComparator);
  bool addIndexProperty(const Text& name, Comparator comparator = defaultComparator);

  // Has the directory give that property too. The name goes into its queries as it stands. False
  // for an empty name, and for an id that has none.
  bool addQueryProperty(const Text& name);
  bool addQueryProperty(int id);

  void addServer(const BagPtr& server);

  // The cache itself. It must not be set to null.
  QBSetPtr getServers() const { return m_servers; }
  void setServers(const QBSetPtr& servers) { m_servers = servers; }

  // Replaces `out` by the entries that meet all terms; false if there are none.
  bool query(const QBQuery::Terms& terms, BagSet& out) const;

  // Keeps the servers of that validity.
  static void filterServers(BagSet& servers, int validity);

  // Drops the servers of that name, in any case, and those without one. With `keepIfAll` it never
  // drops them all.
  static void filterServersByServerName(BagSet& servers, bool keepIfAll, const Text& name);

  // The validity for a server that is said to be running and is about to be cached: VALID, unless
  // it has failed before and does not answer now.
  int checkServerAliveness(const BagPtr& server);

  // The next of `servers` in the rotation called `key`; null if there are none.
  BagPtr selectServerEx(const BagSet& servers, const Text& key);

  // Replaces `object` by a reference whose calls time out. Nil, 0 and the lack of a service manager
  // leave it as it is.
  static void setTimeoutPolicy(std::uint32_t milliseconds, CORBA_Object_var& object);

 protected:
  static constexpr const char16_t* TEMP_URI = kServerToServerUri;

  // Null for an empty or faulty text.
  static OperatorPtr getOperator(const Text& criteria);

  // The directory's answer for `spec`, with each bag named, dated and marked with its origin.
  BagArray FetchServers(const ServerSpecPtr& spec, const DirectoryPtr& directory);

  // The same, as rows with their servers' words as they stand.
  std::vector<LoadRow> FetchRows(const ServerSpecPtr& spec, const DirectoryPtr& directory);

  // Clears the entries that the fetched bag `server` is about to replace. No drop: the load's
  // rows are as old as its request.
  void ClearOlderEntries(const BagPtr& server, const Text& kind);

  // Weighs every row of a load against the newest word of its server, with `weigh`, which sets the
  // row's validity and returns false for a row that must not be cached; then clears the entries
  // that the kept rows replace; then adds them, in the directory's order, with `beforeAdding` run
  // just before each. A row of a server that was dropped after `asked` is not kept. Of two rows of
  // one server, the later is cached.
  void PublishLoad(std::vector<LoadRow>& rows, const NewsStamp& asked,
                   const std::function<bool(LoadRow& row, const ServerWord& newest)>& weigh,
                   const std::function<void(const LoadRow& row)>& beforeAdding);

  // What the handler has heard of its servers. Copies share it, as they share the cache.
  ServerNews& News() const { return *m_news; }

  // Runs `load` for `spec`, or, while another thread runs the load of the same spec, waits for it
  // with no lock held and throws what it threw. A wait that outlasts the caller's deadline ends
  // without loading.
  void LoadOnce(const ServerSpecPtr& spec, const std::function<void()>& load);

  Text m_queryIDs = DEFAULT_QUERY_IDS;

  // Where the mark of the server of that ZQ_SERVER name stands among this handler's questions,
  // later ones higher, if it holds.
  std::optional<std::uint64_t> SilentSince(const Text& server) const;
  void NoteSilence(const Text& server);

 private:
  static ServerSpecPtr getClusterSpec(const ServerSpecPtr& spec);

  bool QueryWithCriteria(const ServerSpecPtr& spec, QBQueryPtr query, BagSet& out);
  // Probes a failed server; false if it does not answer, or is not asked for lack of time.
  bool ProbeAndHear(const BagPtr& server, const Text& key);
  std::int32_t NextTurn(const Text& key, std::int32_t count);
  Nimbra500::ZQMap<Text, std::int32_t> CopyOfTurns() const;

  // Guarded by the service manager's cache lock, which the callers of IServerHandler hold: the read
  // side to query it, the write side to add or drop servers. The set itself has no lock.
  QBSetPtr m_servers;
  std::shared_ptr<SingleFlight> m_loads;  // Copies share it, as they share the cache.
  std::shared_ptr<ServerNews> m_news;     // Copies share it too.

  Nimbra500::CS_Wrapper m_turnsLock;
  // For each rotation, the position that is next.
  Nimbra500::ZQMap<Text, std::int32_t> m_turns VEK_GUARDED_BY(m_turnsLock);
};

}  // namespace Veklibhelper500
