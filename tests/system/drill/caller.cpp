/*
 * Calls a service over and over on a thread of its own, and sorts how each call ended into a
 * tally. The loop in Start runs CallOnce, which gets a service through Obtain when it needs one,
 * checks the reply in IsRightAnswer, and records the result under m_mutex. Other threads read that
 * state through the locked getters, and Mark makes the counts begin afresh. No remote call is made
 * under the lock, so readers need not wait for a silent server.
 */
#include "caller.h"

#include <iostream>
#include <set>

#include "support/session_helper.h"
#include "vekframework/ServiceMgrFactory.h"
#include "vekframework/VEKFrameworkException.h"
#include "veklibhelper/service_names.h"

using namespace std::string_literals;
using namespace Nimbra500;
using namespace Veklibhelper500;

namespace drill {
namespace {

using Failure = VEKFrameworkException;

constexpr char16_t kService[] = u"Session";

// Leaves the processors to the servers, yet keeps calls in flight when one of them dies.
constexpr std::chrono::microseconds kPause(500);

// What the death of servers may lead to. A request may log on again, through a proxy of its own.
const std::set<int> kCallErrors = {Failure::MANUAL_RETRY, Failure::RECONNECT_FAILED};
const std::set<int> kRequestErrors = {
    Failure::SESSION_FAILURE,  Failure::IOR_FAILURE,        Failure::NO_CENTRAL_SERVER,
    Failure::NO_SERVER,        Failure::CORBA_SYSTEM_ERROR, Failure::NULL_SERVICE,
    Failure::RECONNECT_FAILED, Failure::MANUAL_RETRY,       Failure::ALL_SERVERS_DOWN};

}  // namespace

Tally& Tally::operator+=(const Tally& other) {
  answered += other.answered;
  faults += other.faults;
  for (const auto& [code, count] : other.callErrors) callErrors[code] += count;
  for (const auto& [code, count] : other.requestErrors) requestErrors[code] += count;
  // Counts add up, but of the timed calls only the longer one stays, with its own start and
  // description; on a tie the left one does.
  if (other.slowest.length > slowest.length) slowest = other.slowest;
  if (other.slowestWithoutCentral.length > slowestWithoutCentral.length) {
    slowestWithoutCentral = other.slowestWithoutCentral;
  }
  return *this;
}

void Caller::Start() {
  m_thread = std::jthread([this](std::stop_token stop) {
    while (!stop.stop_requested()) {
      CallOnce();
      std::this_thread::sleep_for(kPause);
    }
  });
}

void Caller::Mark() {
  const std::lock_guard guard(m_mutex);
  // Disowns the call in flight, which compares this number with the one it read at its start.
  ++m_mark;
  m_failuresSinceMark = 0;
  m_isAnsweredSinceMark = false;
}

bool Caller::IsAnsweredSinceMark() const {
  const std::lock_guard guard(m_mutex);
  return m_isAnsweredSinceMark;
}

std::int64_t Caller::FailuresSinceMark() const {
  const std::lock_guard guard(m_mutex);
  return m_failuresSinceMark;
}

std::string Caller::Server() const {
  const std::lock_guard guard(m_mutex);
  return m_server;
}

Tally Caller::Counts() const {
  const std::lock_guard guard(m_mutex);
  return m_tally;
}

std::string Caller::Describe() const {
  const std::lock_guard guard(m_mutex);
  return DescribeLocked();
}

// Needs m_mutex held already. CallOnce holds it, and would deadlock in Describe, which locks it
// again.
std::string Caller::DescribeLocked() const {
  return (m_role.callsCentralServer ? "a caller of central servers"s
                                    : "a caller of application servers"s) +
         (m_role.asksEachTime ? ", which asks each time: " : ": ") + m_latest;
}

void Caller::CallOnce() {
  std::unique_lock guard(m_mutex);
  const std::int64_t mark = m_mark;
  guard.unlock();

  bool isObtained = false;
  bool isAnswered = false;
  bool isSound = false;
  const Clock::time_point start = Clock::now();
  const std::int64_t blackoutsBefore = m_blackouts;
  try {
    if (m_role.asksEachTime || !m_proxy.m_managedSvc) Obtain();
    isObtained = true;
    std::string server;
    isSound = isAnswered = IsRightAnswer(server);
    guard.lock();
    m_latest = isAnswered ? "answered" : "a wrong answer";
    m_server = std::move(server);
  } catch (const Failure& failure) {
    guard.lock();
    // If Obtain threw, isObtained is still false and the error counts against the request. The
    // same code can be sound there and a fault in a call, as SESSION_FAILURE is.
    ++(isObtained ? m_tally.callErrors : m_tally.requestErrors)[failure.errCode()];
    isSound = (isObtained ? kCallErrors : kRequestErrors).contains(failure.errCode());
    m_latest = "error " + std::to_string(failure.errCode()) + ", " +
               ToSAnsiString(failure.toString()).c_str();
  } catch (const CORBA_Exception& failure) {
    guard.lock();
    m_latest = std::string("a bare ") + typeid(failure).name();
  }

  // Both the normal path and the handlers above have taken the lock again, so the tally may be
  // changed from here on.
  const Clock::duration length = Clock::now() - start;
  const bool needsCentral = m_role.callsCentralServer || m_role.asksEachTime || !isObtained;
  // With 3 before, the call began in a blackout; with 2 before and 3 now, one started meanwhile;
  // with 2 and 2 it met none.
  const bool metBlackout = blackoutsBefore % 2 == 1 || m_blackouts != blackoutsBefore;
  TimedCall& slowest =
      needsCentral && metBlackout ? m_tally.slowestWithoutCentral : m_tally.slowest;
  if (length > slowest.length) slowest = {start, length, DescribeLocked()};
  m_tally.answered += isAnswered;
  // Every unsound call is counted, but only the first of each caller is printed.
  if (!isSound && m_tally.faults++ == 0) std::cerr << "Fault: " + m_latest + "\n";
  // Stops counting at the first answer: two failures, an answer and another failure leave 2.
  if (mark == m_mark && !m_isAnsweredSinceMark) {
    m_isAnsweredSinceMark = isAnswered;
    m_failuresSinceMark += !isAnswered;
  }
}

void Caller::Obtain() {
  auto spec = m_role.callsCentralServer
                  ? MakeRef<ServerSpec>(m_role.central, ServerKinds::DXN, m_role.central)
                  : MakeRef<ServerSpec>(u"", ToSWCharString(kApplicationKind), m_role.central);
  const auto manager = ServiceMgrFactory::getServiceMgr();
  const SWCharString id = m_role.asksEachTime ? u"own" : IManagedService::NO_ID;
  if (m_role.asksEachTime) manager->remove(id, kService, spec, m_role.logon.uri);
  // Needs no lock, since only the caller's own thread uses m_proxy.
  m_proxy.m_managedSvc =
      manager->getManagedService(id, kService, spec, m_role.logon.uri, m_role.logon.token,
                                 test_support::SessionHelperFactory());
}

// Only a central server is named by its address, and is told whose session calls.
bool Caller::IsRightAnswer(std::string& answerer) {
  CORBA_WString_var server, sessionId, instance, service;
  m_proxy.GetUserInfo(server.out(), sessionId.out(), instance.out(), service.out());
  // Set before the checks, so that the server behind a wrong answer is recorded too.
  answerer = ToSAnsiString(server.view()).c_str();
  return service.view() == kService &&
         server.view().starts_with(u"127.") == m_role.callsCentralServer &&
         sessionId.view().empty() != m_role.callsCentralServer;
}

}  // namespace drill
