/*
 * Runs the library's clock and the waits that depend on it. The clock follows the system's steady
 * clock plus a lead, or stands still at g_heldAt. A wait with a deadline registers with
 * TimedWaits; Hold and Resume first change the clock and then wake the registered waits, which
 * work out their time left anew. A Condition queues its waiters in order of arrival and wakes a
 * chosen one through that waiter's own condition variable.
 */
#include "platform/base/clock.h"

#include <chrono>
#include <limits>
#include <utility>

#include "platform/base/clock_control.h"
#include "platform/base/condition.h"
#include "platform/base/mutex.h"

namespace Nimbra500 {
namespace {

// Cannot clash with a held time, because Hold stores an STimeSpan's count, which is capped far
// above this value.
constexpr std::int64_t kRunning = std::numeric_limits<std::int64_t>::min();

// Long waits go in slices, which keeps the standard library's nanosecond counts from overflowing.
constexpr STimeSpan kLongestSlice = STimeSpan::FromSeconds(3600);

std::atomic<std::int64_t> g_heldAt = kRunning;
std::atomic<std::int64_t> g_aheadOfSystem = 0;
std::atomic<std::int64_t> g_calendarLeadWhileHeld = 0;

template <class Clock = std::chrono::steady_clock>
std::int64_t SystemMilliseconds() {
  const auto reading = Clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(reading).count();
}

}  // namespace

// Every wait with a deadline in the process. Its mutex is taken before that of a condition.
class TimedWaits {
 public:
  // Never destroyed: threads may still sleep while the process exits.
  static TimedWaits& Instance() {
    static auto* const instance = new TimedWaits;
    return *instance;
  }

  void Add(TimedWait* waiter) {
    std::lock_guard lock(m_mutex);
    m_waiters.push_back(waiter);
  }

  void Remove(TimedWait* waiter) {
    std::lock_guard lock(m_mutex);
    std::erase(m_waiters, waiter);
  }

  void ClockChanged() {
    std::lock_guard lock(m_mutex);
    // The lock is kept during the calls, so no waiter can be removed and destroyed meanwhile.
    for (auto* waiter : m_waiters) waiter->LookAtClockAgain();
  }

  std::vector<STimeSpan> Pending() {
    std::lock_guard lock(m_mutex);
    std::vector<STimeSpan> pending;
    for (const auto* waiter : m_waiters) {
      if (const auto left = waiter->TimeLeft()) pending.push_back(*left);
    }
    return pending;
  }

 private:
  Mutex m_mutex;
  std::vector<TimedWait*> m_waiters VEK_GUARDED_BY(m_mutex);
};

STime STime::GetCurrentTime() {
  // One read serves both the test and the result; with a second one, a Resume in between could
  // return kRunning as a time.
  const std::int64_t held = g_heldAt;
  return STime(held == kRunning ? SystemMilliseconds() + g_aheadOfSystem : held);
}

std::int64_t CalendarMilliseconds() {
  const std::int64_t held = g_heldAt;
  return held == kRunning ? SystemMilliseconds<std::chrono::system_clock>() + g_aheadOfSystem
                          : held + g_calendarLeadWhileHeld;
}

void SleepFor(STimeSpan span) {
  Mutex mutex;
  std::unique_lock lock(mutex);
  // Nobody else can reach this condition, so the wait ends by its deadline.
  Condition().WaitUntil(lock, STime::GetCurrentTime() + span);
}

void ClockControl::Hold(STime time) {
  if (g_heldAt == kRunning) {
    // Measured once, when the clock first stops, and stored before g_heldAt, since readers use it
    // as soon as they see a held time. With steady time 5000 and system time 1000000 it is 995000;
    // held at 7000, the calendar shows 1002000.
    g_calendarLeadWhileHeld =
        SystemMilliseconds<std::chrono::system_clock>() - SystemMilliseconds();
  }
  g_heldAt = (time - STime()).GetTotalMilliseconds();
  TimedWaits::Instance().ClockChanged();
}

void ClockControl::Resume() {
  const std::int64_t held = g_heldAt;
  if (held == kRunning) return;
  // Set before the clock is marked as running, or a reader could see time jump by the old lead.
  // Held at 7000 with steady time 5000, the lead is 2000.
  g_aheadOfSystem = held - SystemMilliseconds();
  g_heldAt = kRunning;
  TimedWaits::Instance().ClockChanged();
}

std::vector<STimeSpan> ClockControl::PendingWaits() { return TimedWaits::Instance().Pending(); }

TimedWaitScope::TimedWaitScope(TimedWait& wait) : m_wait(wait) {
  TimedWaits::Instance().Add(&m_wait);
}

TimedWaitScope::~TimedWaitScope() { TimedWaits::Instance().Remove(&m_wait); }

void Condition::NotifyOne() {
  std::lock_guard lock(m_mutex);
  // A notification with nobody waiting is lost.
  if (!m_first) return;
  Waiter& first = *m_first;
  Dequeue(first);
  // The waiter lives on its thread's stack. It cannot leave Block and be destroyed until this
  // mutex is released.
  first.Notify();
}

void Condition::NotifyAll() {
  std::lock_guard lock(m_mutex);
  for (Waiter* waiter = std::exchange(m_first, nullptr); waiter;) {
    Waiter& notified = *waiter;
    waiter = std::exchange(notified.m_next, nullptr);
    notified.m_previous = nullptr;
    notified.Notify();
  }
  m_last = nullptr;
}

void Condition::Enqueue(Waiter& waiter) {
  waiter.m_previous = m_last;
  (m_last ? m_last->m_next : m_first) = &waiter;
  m_last = &waiter;
}

// Works at any place in the queue, as a wait that times out may leave from the middle.
void Condition::Dequeue(Waiter& waiter) {
  (waiter.m_previous ? waiter.m_previous->m_next : m_first) = waiter.m_next;
  (waiter.m_next ? waiter.m_next->m_previous : m_last) = waiter.m_previous;
  waiter.m_next = waiter.m_previous = nullptr;
}

Condition::Waiter::Waiter(Condition& condition, std::optional<STime> deadline)
    : m_condition(condition), m_deadline(deadline) {
  // Registered before the condition's mutex is taken: ClockChanged locks in that order, and the
  // reverse could deadlock. If the registration throws, the waiter is not yet queued.
  if (m_deadline) TimedWaits::Instance().Add(this);
  std::lock_guard lock(m_condition.m_mutex);
  m_condition.Enqueue(*this);
}

Condition::Waiter::~Waiter() {
  if (m_deadline) TimedWaits::Instance().Remove(this);
}

bool Condition::Waiter::Block() {
  std::unique_lock lock(m_condition.m_mutex);
  // The thread may also wake without cause, at the end of a slice or because the clock changed, so
  // each round checks again.
  while (!m_notified) {
    const auto left = TimeLeft();
    if (m_deadline && !left) {
      // A waiter that gives up must leave the queue, or NotifyOne would spend its wake-up on it.
      m_condition.Dequeue(*this);
      return false;
    }
    // While the clock is held, real time says nothing about the deadline, so the wait below has no
    // time-out and relies on LookAtClockAgain.
    if (left && g_heldAt == kRunning) {
      const auto slice = std::min(*left, kLongestSlice);
      m_wakeUp.wait_for(lock, std::chrono::milliseconds(slice.GetTotalMilliseconds()));
    } else {
      m_wakeUp.wait(lock);
    }
  }
  return true;
}

void Condition::Waiter::Notify() {
  m_notified = true;
  m_wakeUp.notify_one();
}

void Condition::Waiter::LookAtClockAgain() {
  // Block holds this mutex from its look at the clock until it sleeps, so the wake-up cannot fall
  // between the two.
  std::lock_guard lock(m_condition.m_mutex);
  m_wakeUp.notify_one();
}

std::optional<STimeSpan> Condition::Waiter::TimeLeft() const {
  if (!m_deadline || m_notified) return std::nullopt;
  const STimeSpan left = *m_deadline - STime::GetCurrentTime();
  // A wait with exactly 0 left is already due.
  return left > STimeSpan() ? std::optional(left) : std::nullopt;
}

}  // namespace Nimbra500
