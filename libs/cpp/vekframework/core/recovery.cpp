/*
 * Bounds recoveries in time and lets callers share one run of the same work. Each thread keeps its
 * deadline and the keys it found silent in thread-local state, which nested RecoveryDeadline
 * scopes save and restore. SingleFlight makes the first caller for a key the leader and the others
 * waiters, and hands the leader's outcome over through a Flight. A failure travels as a
 * SharedFailure, which either throws a copy or sends the waiter round for another attempt.
 */
#include "vekframework/core/recovery.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <new>

#include "vekframework/VEKFrameworkException.h"
#include "vekframework/core/MRWLock.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

thread_local std::optional<STime> t_deadline;
thread_local int t_scopes = 0;
thread_local std::set<SWCharString> t_foundSilent;

std::atomic<std::uint32_t> g_callTimeout = 600000;

// Throws a copy of `failure`, as its own class where that can be copied. An exception object that
// several threads hold is freed by the last to let go, on counts that the race detector cannot
// see: each thread that throws a shared failure throws one of its own.
[[noreturn]] void ThrowCopyOf(const std::exception_ptr& failure) {
  try {
    // Rethrowing is how the class of the failure is found. One of neither class below passes
    // straight out, uncopied here.
    std::rethrow_exception(failure);
  } catch (const VEKFrameworkException& caught) {
    throw VEKFrameworkException(caught);
  } catch (const CORBA_Exception& caught) {
    caught._raise();
  }
  std::terminate();  // Not reached: `_raise` throws, though the compiler cannot see it.
}

}  // namespace

void SetCallTimeout(std::uint32_t milliseconds) { g_callTimeout = milliseconds; }

std::optional<STimeSpan> RecoveryBudget() {
  const std::uint32_t timeout = g_callTimeout;
  if (timeout == 0) return std::nullopt;
  // Widened to 64 bits before the sum, so a large time-out cannot wrap. The initial 600000 gives
  // 620000 ms.
  return STimeSpan(std::int64_t{timeout} + kRecoveryAllowanceMs);
}

RecoveryDeadline::RecoveryDeadline(std::optional<STimeSpan> budget) : m_outer(t_deadline) {
  ++t_scopes;
  if (!budget) return;
  const STime own = STime::GetCurrentTime() + *budget;
  // An inner scope can bring the deadline forward but not put it off.
  t_deadline = m_outer ? std::min(*m_outer, own) : own;
}

RecoveryDeadline::~RecoveryDeadline() {
  t_deadline = m_outer;
  if (--t_scopes == 0) t_foundSilent.clear();
}

void RecoveryDeadline::NoteSilent(const SWCharString& key) {
  // Outside a scope nothing would clear the set again, so the key is dropped.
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
  // The result lies between 1 and cap: with a cap of 30000 and 12000 ms left it is 12000.
  return static_cast<std::uint32_t>(std::min<std::int64_t>(cap, left));
}

SharedFailure SharedFailure::OfCaught() {
  SharedFailure failure;
  try {
    // The copy is thrown only to be caught just below, so that the stored exception is separate
    // from the one the caller is handling.
    ThrowCopyOf(std::current_exception());
  } catch (...) {
    failure.m_failure = std::current_exception();
  }
  failure.m_ranOutOfTime = RecoveryDeadline::HasPassed();
  try {
    if (failure.m_ranOutOfTime) failure.m_foundSilent = t_foundSilent;
  } catch (const std::bad_alloc&) {
    // The next attempt only waits once more where this one did.
  }
  return failure;
}

bool SharedFailure::MayDoBetter() const { return m_ranOutOfTime && !RecoveryDeadline::HasPassed(); }

void SharedFailure::ThrowUnlessTimeLeft() const {
  if (!MayDoBetter()) ThrowCopyOf(m_failure);
  for (const SWCharString& key : m_foundSilent) {
    try {
      RecoveryDeadline::NoteSilent(key);
    } catch (const std::bad_alloc&) {
      break;
    }
  }
}

bool SingleFlight::Run(const SWCharString& key, const std::function<void()>& work) {
  while (true) {
    FlightPtr flight;
    {
      const std::lock_guard guard(m_mutex);
      const auto found = m_flights.find(key);
      if (found != m_flights.end()) {
        flight = found->second;
      } else {
        // Registered under the same hold as the look-up, so two callers cannot both become leader
        // for one key.
        m_flights.emplace(key, std::make_shared<Flight>(Flight{std::this_thread::get_id()}));
      }
    }
    if (!flight) {
      Lead(key, work);
      return true;
    }
    // Waiting here would be waiting for itself, so the leader's nested call runs the work
    // directly.
    if (flight->runner == std::this_thread::get_id()) {
      work();
      return true;
    }
    if (!Await(flight)) return false;
    // Read without the mutex: Lead writes the outcome under it before isDone is seen, and changes
    // nothing later.
    if (!flight->failure) {
      if (flight->isCutShort && !RecoveryDeadline::HasPassed()) continue;
      return true;
    }
    // Returns where this caller may do better, which then joins or starts the next run.
    flight->failure.ThrowUnlessTimeLeft();
  }
}

void SingleFlight::Lead(const SWCharString& key, const std::function<void()>& work) {
  std::exception_ptr thrown;
  SharedFailure failure;
  bool isCutShort = false;
  try {
    work();
    isCutShort = RecoveryDeadline::HasPassed();
  } catch (...) {
    thrown = std::current_exception();
    failure = SharedFailure::OfCaught();
  }
  {
    const std::lock_guard guard(m_mutex);
    // The entry is there, since Run put it in and only this erase takes it out. Waiters keep the
    // Flight alive through their own pointers.
    const auto found = m_flights.find(key);
    found->second->failure = std::move(failure);
    found->second->isCutShort = isCutShort;
    found->second->isDone = true;
    m_flights.erase(found);
  }
  m_landed.NotifyAll();
  // The leader's caller gets the original exception, while waiters get copies.
  if (thrown) std::rethrow_exception(thrown);
}

bool SingleFlight::Await(const FlightPtr& flight) {
  // Declared before the guard, so it ends only after the mutex has been let go.
  const RemoteWait away;
  std::unique_lock guard(m_mutex);
  return m_landed.WaitUntil(guard, RecoveryDeadline::Current(), [&] {
    m_mutex.AssertHeld();
    return flight->isDone;
  });
}

}  // namespace Veklibhelper500
