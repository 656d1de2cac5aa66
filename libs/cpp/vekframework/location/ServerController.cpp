// The controller's set-up and its upkeep of caches and sessions. The operations that find a server
// are in server_search.cpp.

#include "vekframework/location/ServerController.h"

#include <algorithm>

#include "platform/base/trace.h"
#include "vekframework/RZKServerHandler.h"
#include "vekframework/core/MRWLockHelper.h"
#include "vekframework/core/framework_errors.h"
#include "vekframework/location/bag_access.h"
#include "vekframework/location/dxn_names.h"
#include "vekframework/location/server_calls.h"
#include "vekframework/location/server_state.h"
#include "veklibhelper/service_names.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

constexpr char kTraceSource[] = "ServerController";

// Whether `step` ran to its end. A ping runs in the midst of other people's calls, so no failure of
// it may reach them. `onTimeOut` hears of one that let the time pass.
bool TryPingStep(const SWCharString& dxn, auto step, auto onTimeOut) {
  try {
    step();
    return true;
  } catch (const CORBA_SystemException& failure) {
    VEK_TRACE("ping(): catch exception when pinging DXN = %1", dxn);
    if (IsTimeOut(failure)) onTimeOut();
    return false;
  } catch (...) {
    VEK_TRACE("ping(): catch exception when pinging DXN = %1", dxn);
    return false;
  }
}

bool TryPingStep(const SWCharString& dxn, auto step) {
  return TryPingStep(dxn, step, [] {});
}

}  // namespace

ServerController::ServerController(IManagerLink* manager)
    : m_manager(manager),
      m_dxnHandler(NewCounted<DXNServerHandler>()),
      m_genericHandler(NewCounted<AbstractServerHandler>()) {
  addServerHandler(ServerKinds::DXN, m_dxnHandler);
  addServerHandler(ServerKinds::RZK, NewCounted<RZKServerHandler>());
  addServerHandler(ServerKinds::UNSPECIFIED, m_genericHandler);
}

// ---- Handlers and directories.

void ServerController::addServerHandler(const Text& kind, const ServerHandlerPtr& handler) {
  if (!VEK_ASSERT(handler, "handler shouldn't be null")) return;
  // The old handler's destructor is the host's code, which must not run under the lock.
  ServerHandlerPtr displaced = handler;
  const std::lock_guard guard(m_handlersLock);
  MapOutOfMemory([&] {
    m_handlersLock.AssertHeld();
    std::swap(m_handlers[kind], displaced);
  });
}

ServerHandlerPtr ServerController::getHandler(const Text& kind) {
  const std::lock_guard guard(m_handlersLock);
  return MapOutOfMemory([&] {
    m_handlersLock.AssertHeld();
    return m_handlers.try_emplace(kind, m_genericHandler).first->second;
  });
}

ZQArray<ServerHandlerPtr> ServerController::AllHandlers() const {
  const std::lock_guard guard(m_handlersLock);
  ZQArray<ServerHandlerPtr> handlers;
  for (const auto& [kind, handler] : m_handlers) handlers.push_back(handler);
  return handlers;
}

void ServerController::setDirectory(const DirectoryPtr& directory) {
  Writing(m_manager, [&] { m_directory = directory; });
}

void ServerController::setBootstrapDirectory(const DirectoryPtr& directory) {
  Writing(m_manager, [&] { m_dxnHandler->setBootstrapDirectory(directory); });
}

// ---- Caches.

void ServerController::buildBootstrapDXNInfo(const Text& dxn) {
  m_dxnHandler->buildBootstrapDXNInfo(dxn);
}

void ServerController::buildDXNServerInfo(const ServerSpecPtr& spec, const Text& uri) {
  DirectoryPtr directory = m_directory;
  m_dxnHandler->buildServerInfo(spec, uri, directory);
}

bool ServerController::isServerKnown(const ServerSpecPtr& spec) {
  const ServerHandlerPtr handler = getHandler(spec->getKind());
  BagSet found;
  return Reading(m_manager, [&] { return handler->queryServer(spec, true, found); });
}

// The entries found are the cache's own, which a writer may change once the lock is free: they
// are read under it.
int ServerController::serverValidity(const ServerSpecPtr& spec) {
  const ServerHandlerPtr handler = getHandler(spec->getKind());
  return Reading(m_manager, [&] {
    BagSet found;
    handler->queryServer(spec, false, found);
    int best = kNotCached;
    for (const int validity : {AbstractServerHandler::INVALID_FAILED,
                               AbstractServerHandler::INVALID, AbstractServerHandler::VALID}) {
      BagSet withIt = found;
      AbstractServerHandler::filterServers(withIt, validity);
      if (!withIt.empty()) best = validity;
    }
    return best;
  });
}

bool ServerController::hasOnlyAged(const ServerSpecPtr& spec) {
  const ServerHandlerPtr handler = getHandler(spec->getKind());
  return Reading(m_manager, [&] {
    BagSet found;
    handler->queryServer(spec, false, found);
    AbstractServerHandler::filterServers(found, AbstractServerHandler::INVALID);
    return std::ranges::any_of(found, IsReportedAlive);
  });
}

void ServerController::invalidateServer(const ServerSpecPtr& spec) {
  const ServerHandlerPtr handler = getHandler(spec->getKind());
  Writing(m_manager, [&] { handler->invalidateServer(spec); });
}

void ServerController::markSilent(const ServerSpecPtr& spec) {
  const ServerHandlerPtr handler = getHandler(spec->getKind());
  // A handler of the host's own that is no AbstractServerHandler can only be told of a failure.
  auto* const known = dynamic_cast<AbstractServerHandler*>(handler.Get());
  // The mark itself needs no cache lock: a load under way, which asks its servers with the lock let
  // go, leaves this one alone from its next request on.
  if (known) {
    known->noteSilence(spec->getKind() == ServerKinds::DXN ? WithPort(spec->getName())
                                                           : spec->getName());
  }
  Writing(m_manager, [&] { known ? known->markSilent(spec) : handler->invalidateServer(spec); });
}

void ServerController::clearServerInfo(const ServerSpecPtr& spec) {
  const ServerHandlerPtr handler = getHandler(spec->getKind());
  Writing(m_manager, [&] { handler->clearServerInfo(spec); });
}

bool ServerController::hasSilenceMark(const ServerSpecPtr& spec) {
  const ServerHandlerPtr handler = getHandler(spec->getKind());
  const auto* const known = dynamic_cast<const AbstractServerHandler*>(handler.Get());
  return known && known->hasSilenceMark(spec->getName());
}

ZQArray<SWCharString> ServerController::directoryRoute(const Text& dxn) {
  return Reading(m_manager, [&] { return m_dxnHandler->RouteTo(dxn); });
}

void ServerController::manageCache(bool fromScanner) {
  const ZQArray<ServerHandlerPtr> handlers = AllHandlers();
  MRWLockHelper guard(m_manager);
  // The upkeep is left to the next pulse.
  if (!guard.lockModify()) return;

  VEK_TRACE("manageCache(): invalidating servers");
  for (const ServerHandlerPtr& handler : handlers) {
    try {
      handler->manageCache();
    } catch (...) {
      VEK_ASSERT(false, "manageCache(): unknown exception");
    }
  }

  if (fromScanner) {
    VEK_TRACE("manageCache(): refresh cluster info");
    DirectoryPtr directory = m_directory;
    m_dxnHandler->refreshClusterInfo(directory);
  }
}

// ---- Keep-alive and fail-over.

namespace {

// How a round knows the members that have let a ping pass, whatever form of their names it meets.
SWCharString RoundKey(const SWCharString& name) { return WithPort(name).lowerCased(); }

}  // namespace

// One ping of the sessions of one central server, at that server or at another member.
class ServerController::PingPass {
 public:
  PingPass(ServerController& controller, const Text& dxn, const SeqSessionIds& ids,
           MovedSessions& moved, PingRound& round)
      : m_controller(controller), m_dxn(dxn), m_ids(ids), m_moved(moved), m_round(round) {}

  void Run() {
    Text ownIOR;
    bool isSilent = false;
    Reading(m_controller.m_manager, [&] {
      ownIOR = m_controller.m_dxnHandler->getPingerIOR(m_dxn);
      isSilent = m_controller.m_dxnHandler->isSilent(m_dxn);
    });
    const auto answersItself = [&] { return Answers(ownIOR, "pinging dxn %1", m_dxn, isSilent); };
    // A silent central server would hold the sessions for a whole time-out: it comes last then.
    if (!isSilent && !ownIOR.empty() && answersItself()) return;
    if (AnswersAnotherMember(ownIOR)) return;
    if (isSilent && !ownIOR.empty() && !m_round.contains(RoundKey(m_dxn))) answersItself();
  }

 private:
  // A member is known by several names, each with its own reference to the member's pinger: one
  // that has just let the time pass under one name is not asked again under the next.
  bool AnswersAnotherMember(const Text& ownIOR) {
    DXNServerHandler::PingerIORs members;
    ZQSet<Text> silentBefore;
    Reading(m_controller.m_manager, [&] {
      m_controller.m_dxnHandler->getActivePingerIORs(m_dxn, members);
      for (const auto& [name, ior] : members) {
        if (m_controller.m_dxnHandler->isSilent(name)) silentBefore.insert(name);
      }
    });
    const auto fellSilent = [&](const Text& name) {
      return m_round.contains(RoundKey(name)) ||
             (!silentBefore.contains(name) && Reading(m_controller.m_manager, [&] {
               return m_controller.m_dxnHandler->isSilent(name);
             }));
    };
    ZQSet<Text> tried{ownIOR};
    for (const auto& [name, ior] : members) {
      if (!tried.insert(ior).second || fellSilent(name)) continue;
      if (!Answers(ior, "pinging failover dxn %1", name, silentBefore.contains(name))) continue;
      if (!name.equalsNoCase(m_dxn)) {
        for (const CORBA_WString_var& id : m_ids) m_moved[id.view()] = name;
      }
      VEK_TRACE("pinger failed over to dxn %1", name);
      return true;
    }
    return false;
  }

  bool Answers(const Text& ior, const char* announcement, const Text& name, bool isMarked) {
    KeepAlivePing ping;
    bool isAnswered = false;
    TryPingStep(
        m_dxn,
        [&] {
          const CORBA_ORB_var orb = m_controller.m_manager->getORB();
          isAnswered =
              ping.Send(*orb, ior, m_ids, isMarked, [&] { VEK_TRACE(announcement, name); });
        },
        // Its sessions, the next pings and the calls of its services are then sent elsewhere
        // first: through the manager, which tells the calls. A member whose wait the bound cut
        // below a probe's has not shown that it is silent: the next ping asks it again.
        [&] {
          if (!ping.ShowsSilence()) return;
          m_round.insert(RoundKey(name));
          m_controller.m_manager->noteSilentServer(
              MakeRef<ServerSpec>(name, ServerKinds::DXN, name));
        });
    return isAnswered;
  }

  ServerController& m_controller;
  const Text& m_dxn;
  const SeqSessionIds& m_ids;
  MovedSessions& m_moved;
  PingRound& m_round;
};

void ServerController::ping(const Text& dxn, const SeqSessionIds& ids, MovedSessions& moved,
                            PingRound& round) {
  moved.clear();
  if (dxn.empty() || ids.length() == 0) return;
  TryPingStep(dxn, [&] { PingPass(*this, dxn, ids, moved, round).Run(); });
}

void ServerController::pingServers() {
  KeepAliveRound* const round = KeepAliveRound::Current();
  for (const ServerHandlerPtr& handler : AllHandlers()) {
    if (!round || round->Asks(handler.Get())) handler->pingServers();
  }
}

bool ServerController::getFailoverDXNs(const ServerSpecPtr& spec, bool filterValid,
                                       ZQArray<Text>& out) {
  out.clear();
  Reading(m_manager, [&] {
    BagSet members;
    m_dxnHandler->queryCluster(spec, filterValid, members);
    for (const BagPtr& member : members) {
      const auto name = FindText(*member, AbstractServerHandler::SERVER_NAME);
      if (name) out.push_back(*name);
    }
  });
  return !out.empty();
}

}  // namespace Veklibhelper500
