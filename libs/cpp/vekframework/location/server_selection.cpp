// How the base handler chooses among servers, and when one stops being fit to choose.

#include <algorithm>
#include <iterator>
#include <random>

#include "platform/base/trace.h"
#include "platform/threads/thread.h"
#include "vekframework/AbstractServerHandler.h"
#include "vekframework/core/MRWLock.h"
#include "vekframework/core/framework_errors.h"
#include "vekframework/location/manager_link.h"
#include "vekframework/location/server_calls.h"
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

// A server that does not answer stays failed until the next probe. A probe that times out is a
// silence like that of a call: the server is marked wherever it is listed, or the entries that
// other central servers gave would still send calls to it.
bool AnswersProbe(AbstractServerHandler& handler, const BagPtr& server) {
  const SWCharString ior = ReadText(*server, ZQ_SERVER_IOR);
  const ManagerLinkPtr manager = CurrentManager();
  if (ior.empty() || !manager) return false;
  try {
    const CORBA_ORB_var orb = manager->getORB();
    const CORBA_Object_var factory = ObjectOf(*orb, ior);
    if (!factory) throw CORBA_INV_OBJREF("the reference is nil");
    const CORBA_Object_var bounded = SetTimeoutOnRemoteObject(factory, orb, kProbeTimeoutMs);
    return AwayFromLocks([&] { return !bounded->_non_existent(); });
  } catch (const CORBA_SystemException& failure) {
    VEK_TRACE("buildServerInfo(): server probably has crashed, dxn=%1, name=%2, reason:%3",
              ReadText(*server, ZQ_GLT_NAME), ReadText(*server, ZQ_SERVER), failure.reason());
    if (IsTimeOut(failure)) {
      const ServerSpecPtr spec =
          NewCounted<ServerSpec>(ReadText(*server, ZQ_SERVER), ReadText(*server, ZQ_SERVER_KIND),
                                 ServerSpec::UNSPECIFIED, ServerSpec::UNSPECIFIED);
      handler.markSilent(spec);
      // The calls that are on their way to it learn of it through the manager alone.
      manager->noteSilentServer(spec);
    }
    return false;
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
  for (const BagPtr& server : servers) {
    if (HasValidity(server, VALID) && IsOlderThan(server, kCacheInterval / 2, now)) {
      SetValidity(server, INVALID);
    }
  }
  ForgetLapsedSilences(now);
  ForgetHealedFailures(servers);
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
    NoteFailure(ReadText(*server, ZQ_SERVER));
  }
}

void AbstractServerHandler::markSilent(const ServerSpecPtr& spec) {
  invalidateServer(spec);
  NoteSilence(spec->getName());
}

namespace {

// Wrapping stamps: the age is their difference modulo 2^32.
bool HasLapsed(std::int32_t since, std::int32_t now) {
  return static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(since) >
         static_cast<std::uint32_t>(AbstractServerHandler::kCacheInterval / 2);
}

}  // namespace

std::optional<std::uint64_t> AbstractServerHandler::SilentSince(const Text& server) const {
  const std::lock_guard guard(m_silenceLock);
  const auto mark = m_silentSince.find(server.lowerCased());
  if (mark == m_silentSince.end() || HasLapsed(mark->second.stamp, CurrentStamp())) return {};
  return mark->second.order;
}

bool AbstractServerHandler::hasSilenceMark(const Text& server) const {
  return SilentSince(server).has_value();
}

std::size_t AbstractServerHandler::silenceMarkCount() const {
  const std::lock_guard guard(m_silenceLock);
  return m_silentSince.size();
}

// Without this, every server that ever let a call time out would keep its mark for good.
void AbstractServerHandler::ForgetLapsedSilences(std::int32_t now) {
  const std::lock_guard guard(m_silenceLock);
  std::erase_if(m_silentSince, [&](const auto& mark) { return HasLapsed(mark.second.stamp, now); });
}

void AbstractServerHandler::NoteSilence(const Text& server) {
  if (server.empty()) return;
  VEK_TRACE("markSilent(): %1 did not answer in time", server);
  const std::lock_guard guard(m_silenceLock);
  MapOutOfMemory([&] {
    m_silenceLock.AssertHeld();
    m_silentSince[server.lowerCased()] = {CurrentStamp(), ++m_silenceMarks};
  });
}

std::uint64_t AbstractServerHandler::ForgetSilence(const Text& server) {
  const std::lock_guard guard(m_silenceLock);
  m_silentSince.erase(server.lowerCased());
  return m_silenceMarks;
}

std::uint64_t AbstractServerHandler::SilenceMarksMade() const {
  const std::lock_guard guard(m_silenceLock);
  return m_silenceMarks;
}

void AbstractServerHandler::ProbeSilent(const BagPtr& server, Reading& reading) {
  if (!AnswersProbe(*this, server)) return;
  SetValidity(server, VALID);
  Answered(ReadText(*server, ZQ_SERVER), reading);
}

void AbstractServerHandler::Answered(const Text& server, Reading& reading) {
  const std::lock_guard guard(m_silenceLock);
  m_silentSince.erase(server.lowerCased());
  reading.marks = m_silenceMarks;
  reading.failures = m_failures;
}

void AbstractServerHandler::NoteFailure(const Text& server) {
  if (server.empty()) return;
  const std::lock_guard guard(m_silenceLock);
  MapOutOfMemory([&] {
    m_silenceLock.AssertHeld();
    m_failedSince[server.lowerCased()] = ++m_failures;
  });
}

std::optional<std::uint64_t> AbstractServerHandler::FailedSince(const Text& server) const {
  const std::lock_guard guard(m_silenceLock);
  const auto failure = m_failedSince.find(server.lowerCased());
  if (failure == m_failedSince.end()) return {};
  return failure->second;
}

std::uint64_t AbstractServerHandler::FailuresRecorded() const {
  const std::lock_guard guard(m_silenceLock);
  return m_failures;
}

// A load asks when a server failed only if an entry of it is failed at the load's end, so a server
// with no failed entry needs no date; without this every server that ever failed would be kept.
void AbstractServerHandler::ForgetHealedFailures(const BagSet& servers) {
  ZQSet<Text> failed;
  MapOutOfMemory([&] {
    for (const BagPtr& server : servers) {
      if (HasValidity(server, INVALID_FAILED)) {
        failed.insert(ReadText(*server, ZQ_SERVER).lowerCased());
      }
    }
  });
  const std::lock_guard guard(m_silenceLock);
  std::erase_if(m_failedSince,
                [&](const auto& failure) { return !failed.contains(failure.first); });
}

bool AbstractServerHandler::HasFailedEntry(const BagPtr& server) {
  const ServerSpecPtr spec =
      NewCounted<ServerSpec>(ReadText(*server, ZQ_SERVER), ReadText(*server, ZQ_SERVER_KIND),
                             ServerSpec::UNSPECIFIED, ServerSpec::UNSPECIFIED);
  BagSet failures;
  queryServer(spec, false, failures);
  return std::ranges::any_of(
      failures, [](const BagPtr& entry) { return HasValidity(entry, INVALID_FAILED); });
}

int AbstractServerHandler::checkServerAliveness(const BagPtr& server) {
  return Aliveness(server, HasFailedEntry(server));
}

int AbstractServerHandler::Aliveness(const BagPtr& server, bool hasFailedEntry) {
  Uvo1001206::JTCAdoptCurrentThread adopted;
  // The central server may not have noticed the death yet, so its word is not enough.
  if (!hasFailedEntry) return VALID;
  return !SilentSince(ReadText(*server, ZQ_SERVER)) && AnswersProbe(*this, server) ? VALID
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
