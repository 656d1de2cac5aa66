#pragma once

#include <cstdint>

#include "platform/base/containers.h"
#include "platform/base/export.h"
#include "vekframework/AbstractServerHandler.h"
#include "vekframework/IServiceHandler.h"

namespace Veklibhelper500 {

// The handler for servers that host several services. While it caches a server it asks its factory
// for them, so that a spec with a service name finds only the servers that have that service.
//
// That call also takes the place of the directory's word on whether the server runs. A server that
// cannot be reached is cached as INVALID_FAILED; one that refuses stays VALID, without services.
class VEK_API AbstractNewServerHandler : public AbstractServerHandler {
 public:
  // The limit on each call to a factory.
  static constexpr std::uint32_t INITIAL_TIMEOUT_IN_MILLISECONDS = 20000;

  // The property of a server's bag that holds the reference of its pinger.
  static constexpr int SERVER_PINGER = 1924;

  static constexpr char16_t DEFAULT_NEW_SERVER_QUERY_IDS[] =
      u"ZQ_SERVER_NAME, ZQ_SERVER_KIND, ZQ_SERVER_IOR, ZQ_TIMESTAMP, ZQ_DISABLED";

  // The lists take the place of the usual indexes. A copy shares both caches.
  AbstractNewServerHandler();
  AbstractNewServerHandler(const Nimbra500::ZQArray<int>& serverIndexes,
                           const Nimbra500::ZQArray<Comparator>& serverComparators);
  AbstractNewServerHandler(const Nimbra500::ZQArray<int>& serverIndexes,
                           const Nimbra500::ZQArray<Comparator>& serverComparators,
                           const Nimbra500::ZQArray<int>& serviceIndexes,
                           const Nimbra500::ZQArray<Comparator>& serviceComparators);

  // For a spec with a service name it adds to `out`, and what it adds are copies of the cached
  // bags, with that name as ZQ_SERVICE.
  bool queryServer(const ServerSpecPtr& spec, bool filterValid, BagSet& out) override;

  // A server that has let a call time out is not asked while its mark holds and another server of
  // the batch serves: it stays INVALID_FAILED. The last ones are asked, and come back if they
  // answer. As in the base handler, the servers and their services stay as they were cached until
  // every factory of the load has answered; then every row is weighed against what other threads
  // heard meanwhile, before any entry is cleared, and only then are they added. Each question waits
  // no longer than the caller's recovery has left; a server that is not asked for lack of time
  // keeps its older entries.
  void buildServerInfo(const ServerSpecPtr& spec, const Text& uri,
                       DirectoryPtr& directory) override;
  void clearServerInfo(const ServerSpecPtr& spec) override;

  // Each service of a kind has a rotation of its own.
  BagPtr selectServer(const BagSet& servers) override;

  // This class's own virtual operations follow in the order of their slots.
 protected:
  // Caches the services of a VALID server, which is not cached yet itself, in `getServices`. An
  // override that adds to, changes or drops from that set keeps to what the load caches.
  virtual void addServices(BagPtr& server, const Text& cluster, const Text& serverName);

  // VALID if the directory says that the server is not disabled.
  virtual void setServerValidity(BagPtr& server);

 public:
  // What the service's handler says; true if it has none.
  virtual bool isServiceAvailable(BagPtr& server, const Text& service);

  // Whether a build also fetches each server's pinger. At first it does not.
  void pingerNeeded(bool needed) { m_pingerNeeded = needed; }
  bool isPingerNeeded() const { return m_pingerNeeded; }

  // One bag for each service of each server: ZQ_CLUSTER_NAME, ZQ_SERVER and ZQ_SERVICE.
  //
  // Within a load's call of `addServices`, on the thread of the load, it is instead a set of that
  // call's own, empty at first: what the call leaves in it replaces the server's older services
  // once the whole load has answered, so that a look-up meanwhile finds them as they were.
  QBSetPtr getServices() const;

 protected:
  // Replaces the service's handler. Call it before this handler is in use.
  void addServiceHandler(const Text& service, const ServiceHandlerPtr& handler);

 private:
  static bool isValidServer(const BagPtr& server);
  // Asks its factory for the pinger and the services of a server, into `services` (left null if
  // none were asked); false if the caller's recovery ran out of time for it.
  bool AskServer(BagPtr& server, const Text& cluster, QBSetPtr& services);
  // The same for the server of a load's row, and what it answered as its word.
  void AskAndHear(LoadRow& row, const Text& cluster);
  QBSetPtr NewServiceSet() const;
  // False if the caller's recovery had no time for it.
  static bool setPinger(BagPtr& server);

  // The name of the service object with that ZQ_CUID, or the empty text. The first answer of a
  // central server that lists any is kept for the life of the process.
  static Text getServiceNames(const Text& cuid, const ServerSpecPtr& spec);

  ServiceHandlerPtr HandlerOf(const Text& service) const;

  bool m_pingerNeeded = false;
  Nimbra500::ZQMap<Text, ServiceHandlerPtr> m_serviceHandlers;
  QBSetPtr m_services;
  // How the service cache is indexed, for the sets that a load fills before it caches them.
  Nimbra500::ZQArray<int> m_serviceIndexes;
  Nimbra500::ZQArray<Comparator> m_serviceComparators;
};

}  // namespace Veklibhelper500
