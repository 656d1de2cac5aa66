// The controller's three ways to find a server.

#include "platform/base/trace.h"
#include "platform/threads/thread.h"
#include "vekframework/VEKFrameworkException.h"
#include "vekframework/core/MRWLockHelper.h"
#include "vekframework/core/framework_errors.h"
#include "vekframework/core/recovery.h"
#include "vekframework/location/ServerController.h"
#include "vekframework/location/bag_access.h"
#include "veklibhelper/property_ids.h"
#include "veklibhelper/service_names.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

using Text = SWCharString;
using Error = VEKFrameworkException;

// A process that has run out of descriptors or memory would fail at every other server too.
void RethrowIfLocal(const Error& failure) {
  if (failure.errCode() == Error::OUT_OF_MEMORY) throw;
}

constexpr char kTraceSource[] = "ServerController";

constexpr bool kValidOnly = true;
constexpr bool kAnyValidity = false;

[[noreturn]] void Throw(Error::ErrorCodes code, const char16_t* text, std::uint32_t resId,
                        const Error::Parameters& parameters) {
  throw Error(code, text, resId, parameters);
}

// Users know the central kind by another name.
Text KindForUsers(const ServerSpec& spec) {
  return spec.getKind() == ServerKinds::DXN ? u"dxn" : spec.getKind();
}

Text NameOf(const BagPtr& server) { return ReadText(*server, AbstractServerHandler::SERVER_NAME); }

ServerSpecPtr SpecOfCentralServer(const ServerSpec& spec) {
  return NewCounted<ServerSpec>(spec.getDXN(), ServerKinds::DXN, spec.getDXN());
}

bool QueryPreferredServer(const ServerSpecPtr& spec, IServerHandler& handler, BagSet& found) {
  if (spec->isPreferred() && !spec->getName().empty()) handler.queryServer(spec, kValidOnly, found);
  return !found.empty();
}

bool QueryPreferredOrCluster(const ServerSpecPtr& spec, IServerHandler& handler, BagSet& found) {
  if (!QueryPreferredServer(spec, handler, found)) handler.queryCluster(spec, kValidOnly, found);
  return !found.empty();
}

}  // namespace

// One request, and its hold on the cache lock. It begins as a reader, and becomes a writer, for the
// rest of its life, when it has to build. Others may come in between the two, so what it has just
// missed may be there by then.
class ServerController::Search {
 public:
  Search(ServerController& controller, const Text& uri)
      : m_controller(controller),
        m_central(*controller.m_dxnHandler),
        m_uri(uri),
        m_lock(controller.m_manager) {
    m_lock.lock();
    m_directory = controller.m_directory;
  }

  Text FactoryIOR(ServerSpecPtr& spec);
  Text Validate(ServerSpecPtr& spec);
  void Redirect(ServerSpecPtr& spec);

 private:
  // False if it is one already.
  bool BecomeWriter() {
    if (std::exchange(m_isWriter, true)) return false;
    if (!m_lock.lockModify()) ThrowReadSideHeld(u"server cache", m_uri.c_str());
    return true;
  }

  // If this is false, the search is a writer and the cache lacks what `query` wants.
  bool IsCached(auto query) { return query() || (BecomeWriter() && query()); }

  BagSet FindOrBuild(IServerHandler& handler, const ServerSpecPtr& spec);
  void PlaceAt(const BagPtr& centralServer, ServerSpecPtr& spec);
  void PlaceForFactory(ServerSpecPtr& spec);
  void PlaceForRedirect(ServerSpecPtr& spec, ServerSpecPtr& querySpec);

  ZQArray<ServerSpecPtr> Replacements(IServerHandler& handler, const ServerSpecPtr& spec);
  BagSet CachedCandidates(IServerHandler& handler, const ServerSpecPtr& spec);
  BagSet RebuiltCandidates(IServerHandler& handler, ServerSpecPtr& spec);
  BagSet RebuiltReplacements(IServerHandler& handler, const ServerSpecPtr& spec);

  BagSet RedirectCandidates(IServerHandler& handler, const ServerSpecPtr& querySpec);
  void BuildThroughAnotherMember(IServerHandler& handler, const ServerSpecPtr& querySpec);

  ServerController& m_controller;
  DXNServerHandler& m_central;
  // A copy: the member may be replaced while a directory is asked, with the cache lock let go.
  DirectoryPtr m_directory;
  const Text m_uri;
  MRWLockHelper<IManagerLink> m_lock;
  bool m_isWriter = false;
};

Text ServerController::getQUVAFactoryIOR(ServerSpecPtr& spec, const Text& uri) {
  return Search(*this, uri).FactoryIOR(spec);
}

Text ServerController::validateServer(ServerSpecPtr& spec, const Text& uri) {
  Uvo1001206::JTCAdoptCurrentThread adopted;
  return Search(*this, uri).Validate(spec);
}

void ServerController::redirectServer(ServerSpecPtr& spec, const Text& uri) {
  Search(*this, uri).Redirect(spec);
}

// ---- The central server and the cluster.

BagSet ServerController::Search::FindOrBuild(IServerHandler& handler, const ServerSpecPtr& spec) {
  BagSet found;
  const auto query = [&] { return handler.queryServer(spec, kAnyValidity, found); };
  if (!IsCached(query) && found.empty()) {
    handler.buildServerInfo(spec, m_uri, m_directory);
    query();
  }
  return found;
}

void ServerController::Search::PlaceAt(const BagPtr& centralServer, ServerSpecPtr& spec) {
  if (!spec->getKind().empty() || spec->getName().empty()) {
    m_central.fillServerSpec(centralServer, spec);
    return;
  }
  // The handler would take the lack of a kind as a wish for the central server itself.
  spec->setDXN(NameOf(centralServer));
  spec->setCluster(ReadText(*centralServer, PropId::ZQ_CLUSTER_NAME));
}

void ServerController::Search::PlaceForFactory(ServerSpecPtr& spec) {
  if (spec->getCluster().empty()) {
    const ServerSpecPtr dxnSpec = SpecOfCentralServer(*spec);
    const BagSet found = FindOrBuild(m_central, dxnSpec);
    if (found.empty()) {
      VEK_TRACE("getQUVAFactoryIOR(): All the DXN are down via dxn: %1, cluster name:%2",
                dxnSpec->getName(), dxnSpec->getCluster());
      Throw(Error::NO_SERVER, u"All DXN are down", FrameworkText::kNoServer,
            {dxnSpec->getName(), Text(), dxnSpec->getKind(), Text()});
    }
    PlaceAt(DXNServerHandler::MostPromising(found), spec);
  } else if (spec->getDXN().empty()) {
    BagSet members;
    if (!m_central.queryCluster(spec, kAnyValidity, members)) {
      Throw(Error::NO_CENTRAL_SERVER, u"Failed to find a DXN using given cluster",
            FrameworkText::kFactoryFailed, {Text(), spec->getName(), Text()});
    }
    PlaceAt(m_central.selectServer(members), spec);
  }
}

void ServerController::Search::PlaceForRedirect(ServerSpecPtr& spec, ServerSpecPtr& querySpec) {
  if (spec->getCluster().empty()) {
    const BagSet found = FindOrBuild(m_central, SpecOfCentralServer(*spec));
    if (found.empty()) {
      Throw(Error::NO_SERVER, u"All dxn are down", FrameworkText::kNoServer,
            {spec->getDXN(), Text(), ServerKinds::DXN, Text()});
    }
    PlaceAt(DXNServerHandler::MostPromising(found), querySpec);
    spec->setCluster(querySpec->getCluster());
  } else if (spec->getDXN().empty()) {
    BagSet members;
    const auto query = [&] { return m_central.queryCluster(spec, kAnyValidity, members); };
    if (query()) return;

    BecomeWriter();
    if (!query()) m_central.buildClusterInfo(spec, m_uri, m_directory);
    if (!query()) {
      Throw(Error::NO_CENTRAL_SERVER, u"Failed to find a DXN using given cluster, give up",
            FrameworkText::kFactoryFailed, {Text(), spec->getName(), Text()});
    }
    PlaceAt(m_central.selectServer(members), spec);
  }
}

// ---- A factory.

Text ServerController::Search::FactoryIOR(ServerSpecPtr& spec) {
  const Text kind = spec->getKind();
  PlaceForFactory(spec);
  VEK_ASSERT(!spec->getDXN().empty() && !spec->getCluster().empty(),
             "getQUVAFactoryIOR(): both dxn and cluster must be specified at this point");

  const ServerHandlerPtr handler = m_controller.getHandler(kind);
  BagSet found = FindOrBuild(*handler, spec);
  if (found.empty() && spec->getGroupMode() == ServerSpec::GROUP_PREFERRED) {
    const ServerSpecPtr anyGroup = NewCounted<ServerSpec>(*spec);
    anyGroup->setGroupMode(ServerSpec::GROUP_UNSPECIFIED);
    handler->queryServer(anyGroup, kAnyValidity, found);
  }
  if (found.empty()) {
    VEK_TRACE("getQUVAFactoryIOR(): server IOR not found, spec=%1", spec->toString());
    Throw(Error::IOR_FAILURE, u"server not found", FrameworkText::kServerNotFound,
          {spec->getName()});
  }

  const BagPtr server = handler->selectServer(found);
  if (!server) {
    VEK_TRACE("getQUVAFactoryIOR(): server IOR not found after calling into selectServer, spec=%1",
              spec->toString());
    Throw(Error::NO_SERVER_SELECTED, u"No server satisfied select criterion",
          FrameworkText::kNoServerForService,
          {spec->getDXN(), spec->getCluster(), kind, spec->getServiceName()});
  }
  handler->fillServerSpec(server, spec);
  VEK_TRACE("getQUVAFactoryIOR(), pick server:%1", spec->getName());

  Text ior;
  handler->getServerIOR(server, spec, ior);
  return ior;
}

// ---- A valid server.

Text ServerController::Search::Validate(ServerSpecPtr& spec) {
  const ServerHandlerPtr handler = m_controller.getHandler(spec->getKind());
  if (const BagSet cached = CachedCandidates(*handler, spec); !cached.empty()) {
    if (const BagPtr server = handler->selectServer(cached)) return NameOf(server);
  }

  BecomeWriter();
  const BagSet found = RebuiltCandidates(*handler, spec);
  if (found.empty()) {
    Throw(Error::NO_SERVER, u"Cannot find a server", FrameworkText::kNoServer,
          {spec->getDXN(), spec->getCluster(), KindForUsers(*spec), spec->getCriteria()});
  }
  const BagPtr server = handler->selectServer(found);
  if (!server) {
    Throw(Error::NO_SERVER_SELECTED, u"No server satisfied select criterion",
          FrameworkText::kNoServer, {spec->getDXN(), spec->getCluster(), KindForUsers(*spec)});
  }
  handler->fillServerSpec(server, spec);
  return NameOf(server);
}

ZQArray<ServerSpecPtr> ServerController::Search::Replacements(IServerHandler& handler,
                                                              const ServerSpecPtr& spec) {
  ZQArray<ServerSpecPtr> replacements;
  handler.serversSpec(spec, m_uri, m_directory, replacements);
  return replacements;
}

BagSet ServerController::Search::CachedCandidates(IServerHandler& handler,
                                                  const ServerSpecPtr& spec) {
  BagSet found;
  if (handler.queryServer(spec, kValidOnly, found) || !spec->wasReplaceAllowed() ||
      handler.queryCluster(spec, kValidOnly, found)) {
    return found;
  }
  for (const ServerSpecPtr& replacement : Replacements(handler, spec)) {
    if (found.empty()) handler.queryCluster(replacement, kValidOnly, found);
  }
  return found;
}

BagSet ServerController::Search::RebuiltCandidates(IServerHandler& handler, ServerSpecPtr& spec) {
  const bool mayReplace = spec->wasReplaceAllowed();
  BagSet found;
  if (handler.queryServer(spec, kValidOnly, found)) return found;
  if (mayReplace) handler.queryCluster(spec, kValidOnly, found);
  if (!found.empty()) return found;

  try {
    handler.buildClusterInfo(spec, m_uri, m_directory);
  } catch (const Error& failure) {
    RethrowIfLocal(failure);
    VEK_TRACE(
        "validateServer(): exception caught when building cluster info for spec= %1, reason:%2",
        spec->toString(), failure.toString());
  }
  if (!mayReplace) {
    handler.queryServer(spec, kValidOnly, found);
    return found;
  }

  if (spec->getKind() != ServerKinds::DXN && !spec->getCluster().empty()) {
    BagSet exact;
    handler.queryServer(spec, kValidOnly, exact);
    if (!exact.empty()) handler.fillServerSpec(*exact.begin(), spec);
  }
  return QueryPreferredOrCluster(spec, handler, found) ? found : RebuiltReplacements(handler, spec);
}

BagSet ServerController::Search::RebuiltReplacements(IServerHandler& handler,
                                                     const ServerSpecPtr& spec) {
  BagSet found;
  for (const ServerSpecPtr& replacement : Replacements(handler, spec)) {
    if (RecoveryDeadline::HasPassed()) break;
    try {
      if (handler.queryCluster(replacement, kValidOnly, found)) break;
      handler.buildClusterInfo(replacement, m_uri, m_directory);
      if (QueryPreferredOrCluster(replacement, handler, found)) break;
    } catch (const Error& failure) {
      RethrowIfLocal(failure);
      VEK_TRACE(
          "validateServer(): exception caught when validating, spec=%1, querySpec=%2, reason:%3",
          spec->toString(), replacement->toString(), failure.toString());
    } catch (const CORBA_SystemException& failure) {
      VEK_TRACE(
          "validateServer(): system exception caught when validating, spec=%1, querySpec=%2, "
          "reason:%3",
          spec->toString(), replacement->toString(), failure.reason());
    }
  }
  return found;
}

// ---- The next server of a cluster.

void ServerController::Search::Redirect(ServerSpecPtr& spec) {
  const Text givenDXN = spec->getDXN();
  const Text givenCluster = spec->getCluster();
  ServerSpecPtr querySpec = NewCounted<ServerSpec>(*spec);
  PlaceForRedirect(spec, querySpec);

  const ServerHandlerPtr handler = m_controller.getHandler(querySpec->getKind());
  BagSet found = RedirectCandidates(*handler, querySpec);
  if (found.empty() && querySpec->getGroupMode() == ServerSpec::GROUP_PREFERRED) {
    querySpec->setGroupMode(ServerSpec::GROUP_UNSPECIFIED);
    QueryPreferredOrCluster(querySpec, *handler, found);
  }
  if (found.empty()) {
    Throw(Error::ALL_SERVERS_DOWN, u"All servers hosting the specified service are down",
          FrameworkText::kNoServerForService,
          {givenDXN, givenCluster, spec->getKind(), spec->getServiceName(), spec->getCriteria()});
  }
  if (const BagPtr server = handler->selectServer(found)) handler->fillServerSpec(server, spec);
}

BagSet ServerController::Search::RedirectCandidates(IServerHandler& handler,
                                                    const ServerSpecPtr& querySpec) {
  BagSet found;
  const auto query = [&] { return handler.queryCluster(querySpec, kValidOnly, found); };
  if (QueryPreferredServer(querySpec, handler, found) || IsCached(query)) return found;

  try {
    handler.buildClusterInfo(querySpec, m_uri, m_directory);
  } catch (const Error& failure) {
    RethrowIfLocal(failure);
    BuildThroughAnotherMember(handler, querySpec);
    if (QueryPreferredOrCluster(querySpec, handler, found)) return found;
    VEK_TRACE("redirectServer(): failed to build cluster info: reason=%1, details=%2",
              failure.details(), failure.toString());
    throw;
  }
  query();
  return found;
}

void ServerController::Search::BuildThroughAnotherMember(IServerHandler& handler,
                                                         const ServerSpecPtr& querySpec) {
  BagSet members;
  m_central.queryCluster(querySpec, kAnyValidity, members);
  for (const BagPtr& member : members) {
    const auto name = FindText(*member, AbstractServerHandler::GLT_NAME);
    if (!name || name->equalsNoCase(querySpec->getDXN())) continue;

    if (RecoveryDeadline::HasPassed()) return;
    const ServerSpecPtr detour = NewCounted<ServerSpec>(*querySpec);
    detour->setDXN(*name);
    try {
      handler.buildClusterInfo(detour, m_uri, m_directory);
      return;
    } catch (const Error& failure) {
      RethrowIfLocal(failure);
      VEK_TRACE("redirectServer(): exception caught when validating %1 with error=%2",
                detour->toString(), failure.toString());
    } catch (const CORBA_SystemException& failure) {
      VEK_TRACE(
          "redirectServer(): exception caught when validating %1 with CORBA_SystemException = %2",
          detour->toString(), failure.reason());
    }
  }
}

}  // namespace Veklibhelper500
