#include "vekframework/core/recovery.h"

#include <algorithm>
#include <atomic>

#include "vekframework/core/MRWLock.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

thread_local std::optional<STime> t_deadline;
thread_local int t_scopes = 0;
thread_local std::set<SWCharString> t_foundSilent;

std::atomic<std::uint32_t> g_callTimeout = 600000;

}  // namespace

void SetCallTimeout(std::uint32_t milliseconds) { g_callTimeout = milliseconds; }

std::optional<STimeSpan> RecoveryBudget() {
  const std::uint32_t timeout = g_callTimeout;
  if (timeout == 0) return std::nullopt;
  return STimeSpan(std::int64_t{timeout} + kRecoveryAllowanceMs);
}

RecoveryDeadline::RecoveryDeadline(std::optional<STimeSpan> budget) : m_outer(t_deadline) {
  ++t_scopes;
  if (!budget) return;
  const STime own = STime::GetCurrentTime() + *budget;
  t_deadline = m_outer ? std::min(*m_outer, own) : own;
}

RecoveryDeadline::~RecoveryDeadline() {
  t_deadline = m_outer;
  if (--t_scopes == 0) t_foundSilent.clear();
}

void RecoveryDeadline::NoteSilent(const SWCharString& key) {
  if (t_scopes > 0) t_foundSilent.insert(key);
}

bool RecoveryDeadline::WasFoundSilent(const SWCharString& key) {
  return t_foundSilent.contains(key);
}

std::optional<STime> RecoveryDeadline::Current() { return t_deadline; }

bool RecoveryDeadline::HasPassed() { return t_deadline && *t_deadline <= STime::GetCurrentTime(); }

std::optional<std::uint32_t> RecoveryDeadline::TimeoutWithin(std::uint32_t cap) {
  if (!t_deadline) return cap;
  const std::int64_t left = (*t_deadline - STime::GetCurrentTime()).GetTotalMilliseconds();
  if (left <= 0) return std::nullopt;
  return static_cast<std::uint32_t>(std::min<std::int64_t>(cap, left));
}

bool SingleFlight::Run(const SWCharString& key, const std::function<void()>& work) {
  FlightPtr flight;
  {
    const std::lock_guard guard(m_mutex);
    const auto found = m_flights.find(key);
    if (found != m_flights.end()) {
      flight = found->second;
    } else {
      m_flights.emplace(key, std::make_shared<Flight>(Flight{std::this_thread::get_id()}));
    }
  }
  if (flight && flight->runner != std::this_thread::get_id()) return Await(flight);
  if (flight) {
    work();
    return true;
  }

  std::exception_ptr failure;
  try {
    work();
  } catch (...) {
    failure = std::current_exception();
  }
  {
    const std::lock_guard guard(m_mutex);
    const auto found = m_flights.find(key);
    found->second->failure = failure;
    found->second->isDone = true;
    m_flights.erase(found);
  }
  m_landed.NotifyAll();
  if (failure) std::rethrow_exception(failure);
  return true;
}

bool SingleFlight::Await(const FlightPtr& flight) {
  const RemoteWait away;
  std::unique_lock guard(m_mutex);
  if (!m_landed.WaitUntil(guard, RecoveryDeadline::Current(), [&] {
        m_mutex.AssertHeld();
        return flight->isDone;
      })) {
    return false;
  }
  if (flight->failure) std::rethrow_exception(flight->failure);
  return true;
}

}  // namespace Veklibhelper500
