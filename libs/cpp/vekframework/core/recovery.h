#pragma once

// What a recovery (a re-validation, a load of the cache, a relogon) shares with the others: one
// deadline over all its attempts, and one run of the same work for every caller that needs it.

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#include "platform/base/clock.h"
#include "platform/base/condition.h"
#include "platform/base/mutex.h"
#include "platform/base/string.h"

namespace Veklibhelper500 {

// For the length of a scope, the time by which the calling thread's recovery must end: it tries
// no further member, port or name after it, however many are left. A request under way cannot be
// called off, so a recovery ends at the latest one request's wait after it. An inner scope ends no
// later than the one around it.
class RecoveryDeadline {
 public:
  // Without a budget the scope adds no deadline of its own.
  explicit RecoveryDeadline(std::optional<Nimbra500::STimeSpan> budget);
  ~RecoveryDeadline();
  RecoveryDeadline(const RecoveryDeadline&) = delete;
  RecoveryDeadline& operator=(const RecoveryDeadline&) = delete;

  // None outside every scope: then nothing stops a recovery but its own ends.
  static std::optional<Nimbra500::STime> Current();
  static bool HasPassed();

  // The time-out for one request made in the scope, in milliseconds: `cap` (not 0), or what is
  // left before the deadline where that is less. None once the deadline has passed: the request
  // is then not to be made. A wait cut short in this way ends with the deadline, so that many
  // requests in turn still end within it.
  static std::optional<std::uint32_t> TimeoutWithin(std::uint32_t cap);

  // What the scopes of the calling thread have found silent since the outermost began, by a key of
  // the caller's choice: a recovery does not wait on the same silent place twice.
  static void NoteSilent(const Nimbra500::SWCharString& key);
  static bool WasFoundSilent(const Nimbra500::SWCharString& key);

 private:
  std::optional<Nimbra500::STime> m_outer;
};

// The budget of one recovery: one call time-out, for the one silent server that it may have to
// wait on, and kRecoveryAllowanceMs for the probes and the fetches from reference ports. None when
// calls have no time-out. The client broker sets the call time-out; until then it is the broker's
// default.
inline constexpr std::uint32_t kRecoveryAllowanceMs = 20000;
void SetCallTimeout(std::uint32_t milliseconds);
std::optional<Nimbra500::STimeSpan> RecoveryBudget();

// How a recovery failed, for the callers that waited on it. A failure that may come only from its
// maker's lack of time is not theirs while they have time left: they try again with their own,
// knowing what it found silent.
class SharedFailure {
 public:
  SharedFailure() = default;
  // Of the calling thread's recovery, from within the handler of what it failed with.
  static SharedFailure OfCaught();

  explicit operator bool() const { return m_failure != nullptr; }

  // Whether it may come from lack of time, and the calling thread's recovery has time left.
  bool MayDoBetter() const;

  // Throws a copy of the failure, unless MayDoBetter: then the calling thread's recovery learns
  // what this one found silent, and the caller makes its own attempt.
  void ThrowUnlessTimeLeft() const;

 private:
  std::exception_ptr m_failure;
  bool m_ranOutOfTime = false;  // Its deadline had passed when it failed.
  std::set<Nimbra500::SWCharString> m_foundSilent;
};

// Many callers that need the same remote work make it once between them: the first runs it, and
// the others wait for its outcome, away from their locks, each no later than its own deadline.
// The thread that runs the work may come back to it (the work's own look-ups): it runs it again.
class SingleFlight {
 public:
  // Runs `work` for `key`, or waits for the run under way, and throws what that threw, as
  // SharedFailure hands it on: a waiter with time left that the runner lacked runs the work again
  // (once between all such waiters). So it does after a run that ended well once the runner's time
  // had passed, since that run may have left out what it had no time for. A waiter whose deadline
  // passes first gets false, and must fail as its own time-out would: the work may not have been
  // done. True otherwise.
  [[nodiscard]] bool Run(const Nimbra500::SWCharString& key, const std::function<void()>& work)
      VEK_EXCLUDES(m_mutex);

 private:
  struct Flight {
    std::thread::id runner;
    bool isDone = false;
    bool isCutShort = false;  // It ended well, but after the runner's deadline had passed.
    SharedFailure failure = {};
  };
  using FlightPtr = std::shared_ptr<Flight>;

  void Lead(const Nimbra500::SWCharString& key, const std::function<void()>& work)
      VEK_EXCLUDES(m_mutex);
  bool Await(const FlightPtr& flight) VEK_EXCLUDES(m_mutex);

  Nimbra500::Mutex m_mutex;  // Held across no call.
  Nimbra500::Condition m_landed;
  std::map<Nimbra500::SWCharString, FlightPtr> m_flights VEK_GUARDED_BY(m_mutex);
};

}  // namespace Veklibhelper500
