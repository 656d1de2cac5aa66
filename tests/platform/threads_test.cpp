/*
 * Checks clocks, monitors, threads, thread storage and locks by running real threads against them.
 * Thread bodies are lambdas, which Start wraps in a Worker and runs; what they capture by
 * reference must outlive the thread. Where time matters, a ManualClock stands in for the system's:
 * a test waits until the thread is asleep and then advances the clock, so that the time falls
 * within the sleep being measured.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>

#include "platform/base/interlocked.h"
#include "platform/base/mutex.h"
#include "platform/base/process.h"
#include "platform/threads/monitor.h"
#include "platform/threads/terminating_thread.h"
#include "platform/threads/thread_storage.h"
#include "support/captured_log.h"
#include "support/manual_clock.h"
#include "support/wait.h"

namespace {

using namespace Nimbra500;
using namespace Uvo1001206;
using test_support::ManualClock;
using test_support::WaitUntil;

using ThreadHandle = JTCHandleT<JTCThread>;
using GroupHandle = JTCHandleT<JTCThreadGroup>;

// The callable, with all that it captured, lives until the thread object is freed, which lets a
// test detect that moment through a captured shared_ptr.
class Worker : public JTCThread {
 public:
  explicit Worker(std::function<void()> body, GroupHandle group = nullptr)
      : JTCThread("a name longer than the system takes", group), m_body(std::move(body)) {}
  void run() override { m_body(); }

 private:
  std::function<void()> m_body;
};

ThreadHandle Start(std::function<void()> body, GroupHandle group = nullptr) {
  auto thread = MakeRef<Worker>(std::move(body), group);
  thread->start();
  return thread;
}

class Ticker : public TerminatingThread {
 public:
  void run() override {
    while (!sleep_with_stop_alarm(5000)) ++ticks;
  }
  std::atomic<int> ticks = 0;
};

TEST(Clock, DifferencesSurviveTheWrapOfThe32BitReading) {
  ManualClock clock(STime() + STimeSpan(INT32_MAX));
  const STime before = STime::GetCurrentTime();
  clock.Advance(10);
  // INT32_MAX + 10 does not fit in 32 bits and wraps to INT32_MIN + 9, yet the difference taken
  // next is still 10.
  EXPECT_EQ(STime::GetCurrentTime().GetTotalMilliseconds(), INT32_MIN + 9);
  EXPECT_EQ(STime::GetCurrentTime() - before, STimeSpan(10));
}

TEST(Clock, SleepsUnderWayFollowAHoldAndAResume) {
  const auto sleeper = Start([] { CZQProcess::SecSleep(3600); });
  ASSERT_TRUE(WaitUntil([] { return !ClockControl::PendingWaits().empty(); }));
  {
    ManualClock clock;
    // Leaves 5 ms of a sleep that began before the clock was held. When the scope ends and time
    // runs again, the sleeper finishes those, so the join is short.
    clock.Advance(ClockControl::PendingWaits().at(0).GetTotalMilliseconds() - 5);
    EXPECT_TRUE(clock.WaitForSleeper(5));
  }
  sleeper->join();
}

TEST(TerminatingThread, SleepEndsWhenDueAwakenedOrStopped) {
  ManualClock clock;
  const auto ticker = MakeRef<Ticker>();
  ticker->start();
  ASSERT_TRUE(clock.WaitForSleeper(5000));
  clock.Advance(4999);
  ASSERT_TRUE(clock.WaitForSleeper(1));
  EXPECT_EQ(ticker->ticks, 0);
  clock.Advance(1);
  for (int expected = 1; expected <= 20; ++expected) {
    // Once the ticker is asleep again its count is settled. Odd rounds wake it early and even ones
    // let the 5000 ms run out; both add one tick.
    ASSERT_TRUE(clock.WaitForSleepers());
    ASSERT_EQ(ticker->ticks, expected);
    expected % 2 ? ticker->awake() : clock.Advance(5000);
  }
  ticker->stop();
  ticker->join();
  // A stop is remembered: even the longest sleep, here on the test's own thread, returns at once.
  EXPECT_TRUE(ticker->sleep_with_stop_alarm(INT64_MAX));
}

TEST(Monitor, WaitGivesUpEveryHoldAndTellsANotificationFromATimeOut) {
  ManualClock clock;
  JTCMonitor monitor;
  std::vector<bool> notified;
  const auto waitTwiceHeld = [&] {
    // The wait must let go of both holds, or neither the second thread nor the notifier could
    // enter. They are back when it returns, so the vector is written under the monitor.
    JTCSynchronized outer(monitor), inner(monitor);
    const bool result = monitor.wait(100);
    notified.push_back(result);
  };
  const auto first = Start(waitTwiceHeld);
  ASSERT_TRUE(clock.WaitForSleepers(1));
  const auto second = Start(waitTwiceHeld);
  ASSERT_TRUE(clock.WaitForSleepers(2));
  {
    JTCSynchronized hold(monitor);
    monitor.notify();
  }
  first->join();
  clock.Advance(100);
  second->join();
  EXPECT_EQ(notified, std::vector({true, false}));

  JTCSynchronized hold(monitor);
  // The manual clock stands still here, so a wait that did not end at once would hang.
  EXPECT_FALSE(monitor.wait(0));
  EXPECT_FALSE(monitor.wait(-1));
}

TEST(Thread, IsAliveFromStartToEndAndCountsInItsGroups) {
  const auto parent = MakeRef<JTCThreadGroup>();
  const auto group = MakeRef<JTCThreadGroup>(parent);
  std::promise<void> finish;
  const auto thread = Start([&] { finish.get_future().wait(); }, group);
  EXPECT_TRUE(thread->isAlive());
  EXPECT_FALSE(thread->join(1));
  EXPECT_EQ(parent->activeCount(), 1);
  EXPECT_THROW(thread->start(), JTCIllegalThreadStateException);
  EXPECT_THROW(group->destroy(), JTCIllegalThreadStateException);

  finish.set_value();
  thread->join();
  EXPECT_FALSE(thread->isAlive());
  EXPECT_EQ(thread->GetRefCount(), 1);
  parent->destroy();
  EXPECT_THROW(Start([] {}, group), JTCIllegalThreadStateException);
}

TEST(Thread, WithNoHandleLeftFreesItselfEvenAfterAnException) {
  const CapturedLog log;
  auto captured = std::make_shared<std::atomic<bool>>(false);
  // The handle is dropped before the flag is set, so the exception comes when none is left. The
  // count falls to 1 once the Worker is freed, and with it the copy in its callable.
  Start([captured] {
    while (!*captured) std::this_thread::yield();
    throw 1;
  });
  *captured = true;
  EXPECT_TRUE(WaitUntil([&] { return captured.use_count() == 1; }));
  EXPECT_TRUE(log.Asserted("ended with an exception"));
}

TEST(Thread, JoiningItselfOrAnUnstartedThreadReturns) {
  ThreadHandle thread;
  thread = MakeRef<Worker>([&] { thread->join(); });
  thread->join();
  thread->start();
  EXPECT_TRUE(thread->join(test_support::kPatience.count()));
}

TEST(ThreadStorage, ValuesBelongToOneThreadAndDoNotOutliveTheirKey) {
  int marker;
  JTCThreadKey key = JTCTSS::allocate();
  JTCTSS::set(key, &marker);
  Start([&] { EXPECT_EQ(JTCTSS::get(key), nullptr); })->join();
  EXPECT_EQ(JTCTSS::get(key), &marker);
  JTCTSS::release(key);

  key = JTCTSS::allocate();
  EXPECT_EQ(JTCTSS::get(key), nullptr);
  JTCTSS::release(key);
}

// Whether another thread could take `mutex` now.
bool IsFree(Mutex& mutex) {
  // Tried on another thread, since the caller may hold the mutex itself and its own try would say
  // nothing about others.
  return std::async(std::launch::async,
                    [&] {
                      if (!mutex.try_lock()) return false;
                      mutex.unlock();
                      return true;
                    })
      .get();
}

TEST(UniqueLock, OverAMutexGivesBackOnlyAHoldThatItStillOwns) {
  Mutex mutex;
  {
    std::unique_lock deferred(mutex, std::defer_lock);
    EXPECT_FALSE(deferred.owns_lock());
    std::unique_lock taken(mutex, std::try_to_lock);
    EXPECT_TRUE(taken.owns_lock());
    EXPECT_FALSE(IsFree(mutex));

    std::unique_lock moved(std::move(taken));
    EXPECT_FALSE(taken.owns_lock());
    EXPECT_EQ(moved.mutex(), &mutex);
    moved.unlock();
    EXPECT_TRUE(IsFree(mutex));
    moved.lock();
    taken = std::move(moved);
    EXPECT_TRUE(taken && !moved);
    taken.unlock();

    deferred.lock();
    EXPECT_FALSE(IsFree(mutex));
    // release() gives up the claim without unlocking, so the unlock is made by hand and the
    // destructor has nothing left to do.
    deferred.release()->unlock();
    EXPECT_TRUE(IsFree(mutex));
    EXPECT_EQ(deferred.mutex(), nullptr);
  }
  EXPECT_TRUE(IsFree(mutex));
}

TEST(SpinLock, Excludes) {
  SSpinLock spinLock;
  int total = 0;
  std::vector<ThreadHandle> threads(4);
  for (auto& thread : threads) {
    thread = Start([&] {
      for (int i = 0; i < 20000; ++i) {
        std::lock_guard lock(spinLock);
        // A plain int: 4 threads times 20000 steps make 80000 if no two increments overlap.
        ++total;
      }
    });
  }
  for (auto& thread : threads) thread->join();
  EXPECT_EQ(total, 80000);
}

}  // namespace
