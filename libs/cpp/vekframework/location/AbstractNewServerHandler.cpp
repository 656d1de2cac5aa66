/*
 * Adds to the server cache the services that each server's factory reports, so that a server can
 * be looked up by a service it hosts. A load asks the valid servers one by one, gathers each one's
 * services in a set of its own, and publishes them together at the end. During such a question
 * getServices returns that private set, which is how addServices fills it without touching the
 * shared one. Look-ups combine the base handler's servers with the cached services, and a
 * registered service handler can take over the choice of server and the test for availability.
 */
#include "vekframework/AbstractNewServerHandler.h"

#include <optional>
#include <vector>

#include "platform/base/trace.h"
#include "vekframework/ServerServiceDirectory.h"
#include "vekframework/core/MRWLock.h"
#include "vekframework/core/framework_errors.h"
#include "vekframework/location/hosted_services.h"
#include "vekframework/location/server_news.h"
#include "vekframework/location/server_state.h"
#include "veklibhelper/property_ids.h"
#include "veklibhelper/service_names.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

using namespace PropId;

constexpr char kTraceSource[] = "AbstractNewServerHandler";

// setPinger stores the pinger's IOR under SERVER_PINGER, so this pins that name to the property id
// ZQ_VALUE.
static_assert(AbstractNewServerHandler::SERVER_PINGER == ZQ_VALUE);

// The names of service objects under their ZQ_CUID.
CS_Wrapper s_cs;
ZQMap<SWCharString, SWCharString> s_serviceNames VEK_GUARDED_BY(s_cs);

std::optional<SWCharString> KnownServiceName(const SWCharString& cuid) {
  const std::lock_guard guard(s_cs);
  const auto found = s_serviceNames.find(cuid);
  if (found == s_serviceNames.end()) return std::nullopt;
  return found->second;
}

void LearnServiceNames(const BagArray& services) {
  const std::lock_guard guard(s_cs);
  // The first list that has entries is kept for good, and a thread that fetched another meanwhile
  // drops its own. An empty list leaves the map empty, so the next look-up can fill it.
  if (!s_serviceNames.empty()) return;
  for (const BagPtr& service : services) {
    s_serviceNames[ReadText(*service, ZQ_CUID)] = ReadText(*service, ZQ_NAME);
  }
}

ZQArray<int> DefaultServiceIndexes() { return {ZQ_CLUSTER_NAME, ZQ_SERVER, ZQ_SERVICE}; }

BagPtr NewServiceBag(const SWCharString& cluster, const SWCharString& server,
                     const SWCharString& service) {
  BagPtr bag = NewCounted<CPropWireObject>();
  bag->SetProperty(ZQ_CLUSTER_NAME, cluster);
  bag->SetProperty(ZQ_SERVER, server);
  bag->SetProperty(ZQ_SERVICE, service);
  return bag;
}

}  // namespace

AbstractNewServerHandler::AbstractNewServerHandler() : m_serviceIndexes(DefaultServiceIndexes()) {
  m_services = NewServiceSet();
  m_queryIDs = DEFAULT_NEW_SERVER_QUERY_IDS;
}

AbstractNewServerHandler::AbstractNewServerHandler(const ZQArray<int>& serverIndexes,
                                                   const ZQArray<Comparator>& serverComparators)
    : AbstractNewServerHandler(serverIndexes, serverComparators, DefaultServiceIndexes(), {}) {}

AbstractNewServerHandler::AbstractNewServerHandler(const ZQArray<int>& serverIndexes,
                                                   const ZQArray<Comparator>& serverComparators,
                                                   const ZQArray<int>& serviceIndexes,
                                                   const ZQArray<Comparator>& serviceComparators)
    : AbstractServerHandler(serverIndexes, serverComparators),
      m_serviceIndexes(serviceIndexes),
      m_serviceComparators(serviceComparators) {
  m_services = NewServiceSet();
  m_queryIDs = DEFAULT_NEW_SERVER_QUERY_IDS;
}

QBSetPtr AbstractNewServerHandler::NewServiceSet() const {
  return MapOutOfMemory([&] { return MakeRef<QBSet>(m_serviceIndexes, m_serviceComparators); });
}

QBSetPtr AbstractNewServerHandler::getServices() const {
  // Inside the LearningInto scope that AskServer opens this is the set of the row being asked.
  // Elsewhere it is the shared cache.
  QBSetPtr learned = LearningInto::For(m_services.Get());
  return learned ? learned : m_services;
}

// ---- Filling and clearing the caches.

// The factories are asked with the cache let go, so that a load learns everything first, and only
// then replaces each server's entries, in the directory's order, with no wait between.
void AbstractNewServerHandler::buildServerInfo(const ServerSpecPtr& spec, const Text&,
                                               DirectoryPtr& directory) {
  LoadOnce(spec, [&] {
    const ServerNews::Load load(News());
    std::vector<LoadRow> rows = FetchRows(spec, directory);
    const std::int32_t now = CurrentStamp();
    std::vector<LoadRow*> silent;
    bool anotherServes = false;
    for (LoadRow& row : rows) {
      // The kind of the spec, not of the row, says which entries a row replaces.
      row.kind = spec->getKind();
      setServerValidity(row.server);
      row.runs = isValidServer(row.server);
      if (!row.runs) continue;
      // Its factory would let each request of the load wait for the whole time-out.
      if (row.judged.IsSilent(now, kCacheInterval / 2)) {
        SetValidity(row.server, INVALID_FAILED);
        // These pointers lead into rows, so rows must not grow or shrink until the silent servers
        // have been dealt with.
        MapOutOfMemory([&] { silent.push_back(&row); });
        continue;
      }
      AskAndHear(row, spec->getCluster());
      // One answer from any server is enough to leave the silent ones unasked.
      anotherServes = anotherServes || row.isAnswered;
    }
    // As in the base handler, the last ones of a kind are asked all the same: they may have woken.
    if (!anotherServes) {
      for (LoadRow* row : silent) {
        // AskServer puts no question to a server that is not VALID, so the mark set above has to
        // be lifted first.
        SetValidity(row->server, VALID);
        AskAndHear(*row, spec->getCluster());
      }
    }
    PublishLoad(
        rows, load.Asked(),
        [](LoadRow& row, const ServerWord& newest) {
          // What it answered stands unless a later question found it failed; its services are
          // unknown where it was not asked, and its older entries stay.
          if (row.isUnasked) return false;
          // The answer may be older than another caller's finding that the server failed, and the
          // later finding wins.
          if (row.isAnswered && newest.IsFailed()) SetValidity(row.server, INVALID_FAILED);
          return true;
        },
        [&](const LoadRow& row) {
          // Null where the server was not valid when its turn came, so there is nothing to add.
          if (!row.services) return;
          BagSet services;
          row.services->bags(services);
          m_services->addAll(services);
        });
  });
}

void AbstractNewServerHandler::AskAndHear(LoadRow& row, const Text& cluster) {
  // Taken before the question goes out, so the answer is dated by when it was asked and not by
  // when it arrived. A word from a question asked meanwhile can then count as newer.
  const NewsStamp asked = News().Ask();
  if (!AskServer(row.server, cluster, row.services)) {
    // Out of time is no verdict on the server, so no news is passed on and PublishLoad is told to
    // leave the row's older entries.
    row.isUnasked = true;
  } else if (isValidServer(row.server)) {
    row.isAnswered = true;
    News().Hear(row.key, ServerWord::Said::kAnswered, asked);
  } else {
    News().Hear(row.key, ServerWord::Said::kFailed, asked);
  }
}

// False means only that time ran out. A server that failed gives true and is no longer VALID,
// which is how AskAndHear tells the three outcomes apart.
bool AbstractNewServerHandler::AskServer(BagPtr& server, const Text& cluster, QBSetPtr& services) {
  if (m_pingerNeeded && !setPinger(server)) return false;
  // setPinger may just have marked the server as failed. Then services stays null and the factory
  // is not asked a second time.
  if (!isValidServer(server)) return true;
  services = NewServiceSet();
  // From here to the end of the scope getServices yields the new set, so addServices, which an
  // owner may also call by itself, needs no parameter for it.
  const LearningInto learning(m_services.Get(), services);
  // addServices returns nothing, so running out of time within it is learned from this watch,
  // which must exist before the call.
  const OutOfTimeWatch watch;
  addServices(server, cluster, ReadText(*server, ZQ_SERVER));
  return !watch.HasRunOut();
}

void AbstractNewServerHandler::setServerValidity(BagPtr& server) {
  SetValidity(server, IsReportedEnabled(server) ? VALID : INVALID);
}

bool AbstractNewServerHandler::isValidServer(const BagPtr& server) {
  return server && HasValidity(server, VALID);
}

bool AbstractNewServerHandler::setPinger(BagPtr& server) {
  // Nothing to ask counts as done, not as out of time.
  if (!isValidServer(server)) return true;
  const Text ior = ReadText(*server, ZQ_SERVER_IOR);
  VEK_TRACE("setPinger(): ior = %1", ior);

  const auto outcome =
      CallFactory(ior, INITIAL_TIMEOUT_IN_MILLISECONDS, [&](auto& factory, CORBA_ORB& orb) {
        const CORBA_Object_var pinger =
            AwayFromLocks([&] { return factory.newService(VEK_Char_Services::PING_IPinger, u""); });
        // A nil pinger leaves the property as it was, and the server stays valid.
        if (pinger) ReplaceProperty(*server, SERVER_PINGER, IOROf(orb, pinger));
      });
  // A refusal shows that the factory did answer, so it is only traced. A failure also marks the
  // server INVALID_FAILED, and running out of time changes nothing but the return value.
  if (outcome.kind == FactoryOutcome::kRefused) {
    VEK_TRACE("setPinger: server= %1, ior = %2, exception: %3", ReadText(*server, ZQ_NAME), ior,
              outcome.reason);
  } else if (outcome.kind == FactoryOutcome::kFailed) {
    VEK_TRACE("setPinger(): server= %1, ior = %2, system exception(%4): %3",
              ReadText(*server, ZQ_NAME), ior, outcome.reason, outcome.exceptionName);
    SetValidity(server, INVALID_FAILED);
  }
  return outcome.kind != FactoryOutcome::kOutOfTime;
}

void AbstractNewServerHandler::addServices(BagPtr& server, const Text& cluster,
                                           const Text& serverName) {
  if (!isValidServer(server)) return;
  AskForServices(server, "addServices: server= %1, ior = %2, exception: %3",
                 [&](ImplServ_QUVAFactory& factory, CORBA_ORB&) {
                   const VEK_SeqNames_var services =
                       AskAwayFromLoad([&] { return factory.getServices(); });
                   // Chosen only once the names have arrived, so a remote call that throws adds
                   // nothing.
                   const QBSetPtr cache = getServices();
                   for (const CORBA_WString_var& service : *services) {
                     cache->add(NewServiceBag(cluster, serverName, service.view()));
                   }
                 });
}

void AbstractNewServerHandler::clearServerInfo(const ServerSpecPtr& spec) {
  AbstractServerHandler::clearServerInfo(spec);
  // The service entries are held apart from the servers, so those matching the spec's cluster and
  // name are removed here as well.
  m_services->removeAll(ServicesOf(*m_services, spec->getCluster(), spec->getName()));
}

// ---- Look-ups.

bool AbstractNewServerHandler::queryServer(const ServerSpecPtr& spec, bool filterValid,
                                           BagSet& out) {
  const Text service = spec->getServiceName();
  if (service.empty()) return AbstractServerHandler::queryServer(spec, filterValid, out);

  BagSet servers;
  if (!AbstractServerHandler::queryServer(spec, filterValid, servers)) return false;
  for (const BagPtr& server : servers) {
    const auto name = FindText(*server, ZQ_SERVER);
    // A bag without its server or cluster name ends the whole look-up with false, not just its own
    // turn.
    if (!VEK_ASSERT(name, "Failed to get the server name")) return false;
    const auto cluster = FindText(*server, ZQ_CLUSTER_NAME);
    if (!VEK_ASSERT(cluster, "Failed to get cluster name")) return false;
    // A server that does not host the service is left out of the result.
    if (ServicesOf(*m_services, *cluster, *name, service).empty()) continue;

    // The service is written into a copy, so the bag that the base look-up handed out keeps its
    // own properties.
    const BagPtr copy = NewCounted<CPropWireObject>(*server);
    ReplaceProperty(*copy, ZQ_SERVICE, service);
    MapOutOfMemory([&] { out.insert(copy); });
  }
  return !out.empty();
}

BagPtr AbstractNewServerHandler::selectServer(const BagSet& servers) {
  if (!VEK_ASSERT(!servers.empty(), ReportedAs("servers.GetCount() != 0"),
                  "the server count should greater than 0")) {
    return nullptr;
  }
  const BagPtr& first = *servers.begin();
  // With a single candidate neither a handler nor selectServerEx is consulted.
  if (servers.size() == 1) return first;

  // Read from the first bag on behalf of all: queryServer writes the same service into each bag it
  // returns for one.
  const Text service = ReadText(*first, ZQ_SERVICE);
  const ServiceHandlerPtr handler = HandlerOf(service);
  if (handler && handler->isSelectServerSupported()) return handler->selectServer(servers);
  // The key joins kind and service, so kind "K" and service "S" give "K:S", and two services of
  // one kind have separate keys.
  return selectServerEx(servers, ReadText(*first, ZQ_SERVER_KIND) + u":" + service);
}

SWCharString AbstractNewServerHandler::getServiceNames(const Text& cuid,
                                                       const ServerSpecPtr& spec) {
  if (const auto name = KnownServiceName(cuid)) return *name;

  BagArray services;
  // s_cs is not held during this remote call: KnownServiceName has let it go, and
  // LearnServiceNames takes it anew.
  AwayFromLocks([&] {
    NewCounted<ServerServiceDirectory>()->find(spec, TEMP_URI, u"ZQ_NAME, ZQ_CUID", 0, services);
  });
  LearnServiceNames(services);
  // A cuid that is still unknown yields an empty text, not an error.
  return KnownServiceName(cuid).value_or(Text());
}

// ---- The host's rules for single services.

void AbstractNewServerHandler::addServiceHandler(const Text& service,
                                                 const ServiceHandlerPtr& handler) {
  // A second handler for the same service replaces the first.
  m_serviceHandlers[service] = handler;
}

ServiceHandlerPtr AbstractNewServerHandler::HandlerOf(const Text& service) const {
  const auto found = m_serviceHandlers.find(service);
  return found == m_serviceHandlers.end() ? nullptr : found->second;
}

bool AbstractNewServerHandler::isServiceAvailable(BagPtr& server, const Text& service) {
  const ServiceHandlerPtr handler = HandlerOf(service);
  // A service without a handler counts as available, so a handler can only narrow the default.
  return !handler || handler->isServiceAvailable(server, service);
}

}  // namespace Veklibhelper500
