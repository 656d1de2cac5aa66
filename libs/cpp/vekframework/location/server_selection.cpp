// How the base handler chooses among servers, and when one stops being fit to choose.

#include <algorithm>
#include <iterator>
#include <random>

#include "platform/base/trace.h"
#include "platform/threads/thread.h"
#include "vekframework/AbstractServerHandler.h"
#include "vekframework/core/MRWLock.h"
#include "vekframework/core/framework_errors.h"
#include "vekframework/core/recovery.h"
#include "vekframework/location/manager_link.h"
#include "vekframework/location/server_calls.h"
#include "vekframework/location/server_news.h"
#include "vekframework/location/server_state.h"
#include "veklibhelper/getclient.h"
#include "veklibhelper/property_ids.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

using namespace PropId;

constexpr char kTraceSource[] = "AbstractServerHandler";

// Keeps processes that start together from all going to the same server first.
std::int32_t RandomPosition(std::int32_t count) {
  constexpr std::int64_t kRange = 32768;
  std::random_device source;
  return static_cast<std::int32_t>(source() % kRange * count / kRange);
}

enum class ProbeOutcome { kAnswered, kFailed, kUnasked };

// A server that does not answer stays failed until the next probe. A probe that times out is a
// silence like that of a call: the server is marked wherever it is listed, or the entries that
// other central servers gave would still send calls to it. The probe waits no longer than the
// caller's recovery has left.
ProbeOutcome Probe(AbstractServerHandler& handler, const BagPtr& server) {
  const SWCharString ior = ReadText(*server, ZQ_SERVER_IOR);
  const ManagerLinkPtr manager = CurrentManager();
  if (ior.empty() || !manager) return ProbeOutcome::kFailed;
  const std::optional<std::uint32_t> wait = RecoveryDeadline::TimeoutWithin(kProbeTimeoutMs);
  if (!wait) return ProbeOutcome::kUnasked;
  try {
    const CORBA_ORB_var orb = manager->getORB();
    const CORBA_Object_var factory = ObjectOf(*orb, ior);
    if (!factory) throw CORBA_INV_OBJREF("the reference is nil");
    const CORBA_Object_var bounded = SetTimeoutOnRemoteObject(factory, orb, *wait);
    const bool answers = AwayFromLocks([&] { return !bounded->_non_existent(); });
    return answers ? ProbeOutcome::kAnswered : ProbeOutcome::kFailed;
  } catch (const CORBA_SystemException& failure) {
    VEK_TRACE("buildServerInfo(): server probably has crashed, dxn=%1, name=%2, reason:%3",
              ReadText(*server, ZQ_GLT_NAME), ReadText(*server, ZQ_SERVER), failure.reason());
    // One that the deadline cut short shows nothing of the server.
    if (IsTimeOut(failure) && *wait >= kProbeTimeoutMs) {
      const ServerSpecPtr spec =
          NewCounted<ServerSpec>(ReadText(*server, ZQ_SERVER), ReadText(*server, ZQ_SERVER_KIND),
                                 ServerSpec::UNSPECIFIED, ServerSpec::UNSPECIFIED);
      handler.markSilent(spec);
      // The calls that are on their way to it learn of it through the manager alone.
      manager->noteSilentServer(spec);
    }
    return IsTimeOut(failure) && *wait < kProbeTimeoutMs ? ProbeOutcome::kUnasked
                                                         : ProbeOutcome::kFailed;
  }
}

}  // namespace

BagPtr AbstractServerHandler::selectServer(const BagSet& servers) {
  const std::size_t count = servers.size();
  if (!VEK_ASSERT(count != 0, "the server count should greater than 0")) return nullptr;
  const BagPtr& first = *servers.begin();
  return count == 1 ? first : selectServerEx(servers, ReadText(*first, ZQ_SERVER_KIND));
}

BagPtr AbstractServerHandler::selectServerEx(const BagSet& servers, const Text& key) {
  if (servers.empty()) return nullptr;
  return *std::next(servers.begin(), NextTurn(key, static_cast<std::int32_t>(servers.size())));
}

std::int32_t AbstractServerHandler::NextTurn(const Text& key, std::int32_t count) {
  const std::lock_guard guard(m_turnsLock);
  const auto [turn, isNew] = m_turns.try_emplace(key);
  const std::int32_t position = isNew ? RandomPosition(count) : turn->second % count;
  turn->second = position + 1;
  return position;
}

ZQMap<SWCharString, std::int32_t> AbstractServerHandler::CopyOfTurns() const {
  const std::lock_guard guard(m_turnsLock);
  return m_turns;
}

void AbstractServerHandler::manageCache() {
  const std::int32_t now = CurrentStamp();
  BagSet servers;
  m_servers->bags(servers);
  ZQSet<Text> failed;
  for (const BagPtr& server : servers) {
    if (HasValidity(server, VALID) && IsOlderThan(server, kCacheInterval / 2, now)) {
      SetValidity(server, INVALID);
    } else if (HasValidity(server, INVALID_FAILED)) {
      MapOutOfMemory([&] { failed.insert(ServerNews::KeyOf(ReadText(*server, ZQ_SERVER))); });
    }
  }
  // Without this, every server that ever failed or was dropped would keep its word for good. A
  // failure is kept while an entry shows it: a load asks it to decide on a probe.
  m_news->Tidy(now, kCacheInterval / 2, failed);
}

// A process fails for all who list it: the entries that other central servers, or another cluster
// name, gave for the same server count as well.
void AbstractServerHandler::invalidateServer(const ServerSpecPtr& spec) {
  ServerSpecPtr wherever = spec;
  if (!spec->getName().empty()) {
    wherever = NewCounted<ServerSpec>(*spec);
    wherever->setDXN(ServerSpec::UNSPECIFIED);
    wherever->setCluster(ServerSpec::UNSPECIFIED);
  }
  BagSet servers;
  getServerPropertyBag(wherever, servers);
  for (const BagPtr& server : servers) {
    SetValidity(server, INVALID_FAILED);
    m_news->HearFailed(ServerNews::KeyOf(ReadText(*server, ZQ_SERVER)));
  }
}

void AbstractServerHandler::markSilent(const ServerSpecPtr& spec) {
  invalidateServer(spec);
  NoteSilence(spec->getName());
}

std::optional<std::uint64_t> AbstractServerHandler::SilentSince(const Text& server) const {
  const ServerWord word = m_news->Of(ServerNews::KeyOf(server));
  if (!word.IsSilent(CurrentStamp(), kCacheInterval / 2)) return {};
  return word.Since();
}

bool AbstractServerHandler::hasSilenceMark(const Text& server) const {
  return SilentSince(server).has_value();
}

std::size_t AbstractServerHandler::silenceMarkCount() const { return m_news->MarkCount(); }

void AbstractServerHandler::NoteSilence(const Text& server) {
  if (server.empty()) return;
  VEK_TRACE("markSilent(): %1 did not answer in time", server);
  m_news->HearSilent(ServerNews::KeyOf(server));
}

bool AbstractServerHandler::ProbeAndHear(const BagPtr& server, const Text& key) {
  const NewsStamp asked = m_news->Ask();
  switch (Probe(*this, server)) {
    case ProbeOutcome::kAnswered:
      m_news->Hear(key, ServerWord::Said::kAnswered, asked);
      return true;
    case ProbeOutcome::kFailed:
      m_news->Hear(key, ServerWord::Said::kFailed, asked);
      return false;
    case ProbeOutcome::kUnasked:
      return false;
  }
  return false;
}

int AbstractServerHandler::checkServerAliveness(const BagPtr& server) {
  Uvo1001206::JTCAdoptCurrentThread adopted;
  const Text key = ServerNews::KeyOf(ReadText(*server, ZQ_SERVER));
  // The central server may not have noticed the death yet, so its word is not enough.
  const ServerWord word = m_news->Of(key);
  if (!word.IsFailed()) return VALID;
  return !word.IsSilent(CurrentStamp(), kCacheInterval / 2) && ProbeAndHear(server, key)
             ? VALID
             : INVALID_FAILED;
}

void AbstractServerHandler::pingServers() {}

void AbstractServerHandler::setTimeoutPolicy(std::uint32_t milliseconds, CORBA_Object_var& object) {
  if (!object || milliseconds == 0) return;
  if (const ManagerLinkPtr manager = CurrentManager()) {
    object = SetTimeoutOnRemoteObject(object, manager->getORB(), milliseconds);
  }
}

}  // namespace Veklibhelper500
