#include "vekframework/RZKServerHandler.h"

#include <algorithm>

#include "platform/base/string_helper.h"
#include "platform/base/trace.h"
#include "vekframework/core/MRWLockHelper.h"
#include "vekframework/core/framework_errors.h"
#include "vekframework/location/bag_access.h"
#include "vekframework/location/hosted_services.h"
#include "vekframework/location/manager_link.h"
#include "vekframework/location/server_calls.h"
#include "vekframework/query/QueryEngine.h"
#include "veklibhelper/property_ids.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

using namespace PropId;

constexpr char kTraceSource[] = "RZKServerHandler";

// Whether the text can stand in a select list without changing what the query does.
bool IsPlainName(const SWCharString& text) {
  return !text.empty() && std::ranges::all_of(text, [](char16_t unit) {
    return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
           (unit >= u'0' && unit <= u'9') || unit == u'_' || unit == u'.';
  });
}

bool Selects(const SWCharString& selectList, const SWCharString& property) {
  return std::ranges::any_of(SplitString(selectList, u','), [&](const SWCharString& selected) {
    return selected.trimmed().equalsNoCase(property);
  });
}

bool IsServiceFactory(const BagPtr& service) {
  const SWCharString name = ReadText(*service, ZQ_SERVICE);
  return name.size() > RZKServerHandler::FACTORY_SUFFIX_LENGTH &&
         name.ends_with(RZKServerHandler::FACTORY_SUFFIX);
}

// Has the server make all of `services` in one call, and gives each bag its reference.
void CreateServiceFactories(ImplServ_QUVAFactory& factory, CORBA_ORB& orb, const BagPtr& server,
                            const BagSet& services) {
  VEK_SeqNames names;
  for (const BagPtr& service : services) names.append(ReadText(*service, ZQ_SERVICE).c_str());
  VEK_SeqNames uris;
  uris.length(names.length());
  const ImplServ_QUVAFactory::SeqObjects_var objects =
      AskAwayFromLoad([&] { return factory.newServices(names, uris); });

  // An answer that is too short is nil for the rest.
  objects->length(names.length());
  const CORBA_Object_var* next = objects->begin();
  for (const BagPtr& service : services) {
    if (const CORBA_Object* object = *next++) {
      const SWCharString ior = IOROf(orb, object);
      ReplaceProperty(*service, ZQ_SERVER_IOR, ior);
      VEK_TRACE("RZKServerHandler: add %1 service ior %2", ReadText(*service, ZQ_SERVICE), ior);
    } else {
      VEK_TRACE("addServices(): service stub null?, server=%1, ior=%2",
                ReadText(*service, ZQ_SERVER), ReadText(*server, ZQ_SERVER_IOR));
    }
  }
}

struct PendingPing {
  SWCharString pingerIOR;
  bool isMarked = false;  // Silent, by a mark of the handler's.
  ZQSet<SWCharString> cookies = {};
};

using PendingPings = ZQMap<SWCharString, PendingPing>;

// One for each server, through the first of its entries that has a pinger.
PendingPings ListPingers(IManagerLink& manager, const AbstractServerHandler& handler) {
  MRWLockHelper guard(&manager);
  guard.lock();
  BagSet servers;
  handler.getServers()->bags(servers);

  PendingPings pings;
  for (const BagPtr& server : servers) {
    const SWCharString ior = ReadText(*server, AbstractNewServerHandler::SERVER_PINGER);
    if (ior.empty()) continue;
    const SWCharString name = ReadText(*server, ZQ_SERVER);
    pings.emplace(name, PendingPing{ior, handler.hasSilenceMark(name)});
  }
  return pings;
}

void CollectCookies(IManagerLink& manager, PendingPings& pings) {
  IServiceMgr::CookiesByServer cookies;
  for (auto& [server, ping] : pings) cookies[server] = &ping.cookies;
  if (!cookies.empty()) manager.getServiceInfo(&cookies);
}

// Within the bound of the keep-alive that a call runs, as the central servers' ping.
void Send(IManagerLink& manager, const SWCharString& server, const PendingPing& ping) {
  try {
    SeqSessionIds ids;
    for (const SWCharString& cookie : ping.cookies) ids.append(cookie.c_str());
    KeepAlivePing().Send(*manager.getORB(), ping.pingerIOR, ids, ping.isMarked);
  } catch (...) {
    VEK_TRACE("pingServers(): catch exception when pinging Server = %1", server);
  }
}

}  // namespace

RZKServerHandler::RZKServerHandler() { initialize(); }

RZKServerHandler::RZKServerHandler(const ZQArray<int>& serverIndexes,
                                   const ZQArray<Comparator>& serverComparators,
                                   const ZQArray<int>& serviceIndexes,
                                   const ZQArray<Comparator>& serviceComparators)
    : AbstractNewServerHandler(serverIndexes, serverComparators, serviceIndexes,
                               serviceComparators) {
  initialize();
}

void RZKServerHandler::initialize() {
  pingerNeeded(true);
  m_queryIDs = RZK_QUERY_IDS;
}

SWCharString RZKServerHandler::getEffectiveQueryIDs(const ServerSpecPtr& spec) {
  const Text property = QueryEngine::getPropertyName(getOperator(spec->getCriteria())).trimmed();
  if (IsPlainName(property) && !Selects(m_queryIDs, property)) addQueryProperty(property);
  return m_queryIDs;
}

void RZKServerHandler::addServices(BagPtr& server, const Text& cluster, const Text& serverName) {
  AbstractNewServerHandler::addServices(server, cluster, serverName);

  BagSet services = ServicesOf(*getServices(), cluster, serverName);
  std::erase_if(services, std::not_fn(IsServiceFactory));
  if (services.empty()) return;

  AskForServices(server, "addServices: server= %1, ior = %2, connection_failure: %3",
                 [&](ImplServ_QUVAFactory& factory, CORBA_ORB& orb) {
                   MapOutOfMemory([&] { CreateServiceFactories(factory, orb, server, services); });
                 });
}

bool RZKServerHandler::getServerIOR(const BagPtr& server, const ServerSpecPtr& spec, Text& ior) {
  const Text service = spec->getServiceName();
  const Text name = ReadText(*server, ZQ_SERVER);
  const Text cluster = ReadText(*server, ZQ_CLUSTER_NAME);

  BagSet factories;
  if (!service.empty() && !service.ends_with(FACTORY_SUFFIX)) {
    factories = ServicesOf(*getServices(), cluster, name, service + FACTORY_SUFFIX);
  }
  if (factories.empty()) return AbstractNewServerHandler::getServerIOR(server, spec, ior);

  VEK_ASSERT(factories.size() == 1, ReportedAs("false"), "Should only have one service: %1, %2, %3",
             name, service, cluster);
  int flags = 0;
  return (*factories.begin())->GetProperty(ZQ_SERVER_IOR, ior, flags);
}

void RZKServerHandler::pingServers() {
  const ManagerLinkPtr manager = CurrentManager();
  if (!manager) return;

  MapOutOfMemory([&] {
    PendingPings pings = ListPingers(*manager, *this);
    CollectCookies(*manager, pings);
    for (const auto& [server, ping] : pings) {
      if (!ping.cookies.empty()) Send(*manager, server, ping);
    }
  });
}

}  // namespace Veklibhelper500
