#pragma once

#include "idl/Pinger.h"
#include "platform/base/containers.h"
#include "platform/base/critical_section.h"
#include "platform/base/ref_count.h"
#include "vekframework/IServerHandler.h"
#include "vekframework/location/DXNServerHandler.h"
#include "vekframework/location/manager_link.h"
#include "vekframework/location/server_calls.h"

namespace Veklibhelper500 {

// Turns a spec into a server: looks in the cache of the kind's handler, fills it from the directory
// after a miss, picks one and writes the choice into the spec.
//
// Any thread may call it. Unless said otherwise, each operation takes the manager's cache lock, and
// with it a reference to the manager; the caller may hold the write side already, but not the read
// side alone. Directories and servers are asked with that lock let go (see RemoteWait), and what
// they answer is merged into the cache under it. Failures arrive as VEKFrameworkException or as
// whatever a handler or a directory threw, and the spec then keeps what was written into it.
class ServerController : public Nimbra500::CRefCount {
 public:
  using Text = Nimbra500::SWCharString;

  // For each session id, the central server that now answers for it.
  using MovedSessions = Nimbra500::ZQMap<Text, Text>;

  // `manager` is borrowed, and not called before the first operation.
  explicit ServerController(IManagerLink* manager);

  // These two take no cache lock. A kind that has no handler is given the generic one. Whatever is
  // added for the central kind, other kinds find their central server through the built-in handler.
  void addServerHandler(const Text& kind, const ServerHandlerPtr& handler);
  ServerHandlerPtr getHandler(const Text& kind);

  void setDirectory(const DirectoryPtr& directory);
  void setBootstrapDirectory(const DirectoryPtr& directory);

  // These two want the caller to hold the write side. They renew the bootstrap entry of `dxn`, and
  // the entries of the cluster of the spec's central server.
  void buildBootstrapDXNInfo(const Text& dxn) VEK_EXCLUDES(m_handlersLock);
  void buildDXNServerInfo(const ServerSpecPtr& spec, const Text& uri) VEK_EXCLUDES(m_handlersLock);

  // Completes `spec` and gives its server's factory, or the empty text if the handler has none.
  // Aged and failed servers count too.
  Text getQUVAFactoryIOR(ServerSpecPtr& spec, const Text& uri) VEK_EXCLUDES(m_handlersLock);

  // The name of a valid server for `spec`, or of a replacement if the spec allows one. The spec is
  // changed only if the first look in the cache found none.
  Text validateServer(ServerSpecPtr& spec, const Text& uri) VEK_EXCLUDES(m_handlersLock);

  // Whether a valid server for `spec` is cached.
  bool isServerKnown(const ServerSpecPtr& spec);

  // The best validity among the cached entries of `spec` (AbstractServerHandler's VALID, INVALID or
  // INVALID_FAILED), or kNotCached. Tells a server that has failed from one whose entry has aged.
  static constexpr int kNotCached = -1;
  int serverValidity(const ServerSpecPtr& spec);

  // Whether an invalid entry of `spec` is one that has merely aged: its cluster still reports the
  // server running.
  bool hasOnlyAged(const ServerSpecPtr& spec);

  // Makes `spec` name the next valid server of its kind in its cluster. A preferred server keeps
  // its place while it is valid.
  void redirectServer(ServerSpecPtr& spec, const Text& uri) VEK_EXCLUDES(m_handlersLock);

  void invalidateServer(const ServerSpecPtr& spec);
  // The same for a server that let a call time out. A central server is then also asked last by
  // the loads of its cluster and the keep-alive (see DXNServerHandler::markSilent).
  void markSilent(const ServerSpecPtr& spec);
  void clearServerInfo(const ServerSpecPtr& spec);

  // Whether the handler of the spec's kind holds a silence mark for the server that it names. Takes
  // no cache lock.
  bool hasSilenceMark(const ServerSpecPtr& spec);

  // See IManagerLink::directoryRoute.
  Nimbra500::ZQArray<Text> directoryRoute(const Text& dxn);

  // Keeps the sessions alive at `dxn` or, if it does not answer, at another member of its cluster.
  // Replaces `moved`, which is empty unless another did answer. Failures are only traced, and no
  // lock is held during a call. Each member is given kPingTimeoutMs to answer, or what is left of
  // the caller's RecoveryDeadline where that is less, and one that lets at least a probe's wait
  // pass is marked silent.
  static constexpr std::uint32_t kPingTimeoutMs = Veklibhelper500::kPingTimeoutMs;
  //
  // A round of pings, one for each central server that holds sessions, gathers the members that let
  // it pass: the round asks none of them again.
  using PingRound = Nimbra500::ZQSet<Text>;
  void ping(const Text& dxn, const SeqSessionIds& ids, MovedSessions& moved, PingRound& round)
      VEK_EXCLUDES(m_handlersLock);
  void ping(const Text& dxn, const SeqSessionIds& ids, MovedSessions& moved) {
    PingRound round;
    ping(dxn, ids, moved, round);
  }

  // Ages every cache. `fromScanner` also reloads the clusters, which no caller should wait for.
  void manageCache(bool fromScanner) VEK_EXCLUDES(m_handlersLock);

  // Has each handler ping its servers; in a run of a KeepAliveRound that makes up for pings that
  // did not go, only the handlers that owe one. Takes no cache lock itself.
  void pingServers() VEK_EXCLUDES(m_handlersLock);

  // Replaces `out` by the central servers of the spec's cluster, each once for every name that it
  // is cached under, the spec's own included. False if there are none.
  bool getFailoverDXNs(const ServerSpecPtr& spec, bool filterValid, Nimbra500::ZQArray<Text>& out);

 private:
  class Search;
  class PingPass;

  Nimbra500::ZQArray<ServerHandlerPtr> AllHandlers() const;

  IManagerLink* const m_manager;
  const Nimbra500::CSmartRefCountPtr<DXNServerHandler> m_dxnHandler;
  const ServerHandlerPtr m_genericHandler;
  DirectoryPtr m_directory;  // Guarded by the cache lock.

  Nimbra500::CS_Wrapper m_handlersLock;  // Held across no call.
  Nimbra500::ZQMap<Text, ServerHandlerPtr> m_handlers VEK_GUARDED_BY(m_handlersLock);
};

}  // namespace Veklibhelper500
