/*
 * Checks a reader-writer lock that a thread can take repeatedly, the RemoteWait scope that yields
 * a thread's locks while it waits, and the guards built on an owner's lock. Holds belong to
 * threads and a holder is let in again at once, so whether the lock is free can only be learnt
 * from another thread, which is what Ask and IsFreeFor use. Where timing matters, ManualClock
 * replaces real time: a test first waits until a request is asleep, then moves the clock or lets
 * go. This fixes the order of arrivals and time-outs.
 */
#include <gmock/gmock.h>

#include <future>
#include <thread>

#include "support/captured_log.h"
#include "support/manual_clock.h"
#include "support/wait.h"
#include "vekframework/core/MRWLockHelper.h"

using namespace Nimbra500;
using namespace Veklibhelper500;
using test_support::ManualClock;
using testing::ElementsAre;

namespace {

constexpr auto kRead = &MRWLock::readLock;
constexpr auto kWrite = &MRWLock::writeLock;
using Side = bool (MRWLock::*)(std::int32_t);

// Has another thread ask for the lock and, if it gets it, run `work` and let go.
std::future<bool> Ask(MRWLock& lock, Side side, std::int32_t waitMs,
                      std::function<void()> work = nullptr) {
  // The launch policy forces a new thread; a deferred call would run on the asking thread and
  // count as its own hold. The lock is captured by reference, so it must outlive the future.
  return std::async(std::launch::async, [&lock, side, waitMs, work] {
    if (!(lock.*side)(waitMs)) return false;
    if (work) work();
    lock.release();
    return true;
  });
}

// Asks without waiting and releases at once if it succeeds, so the lock is left as it was found.
bool IsFreeFor(MRWLock& lock, Side side) { return Ask(lock, side, 0).get(); }

// Joins code and message, as in "2 Not holding a lock", and gives "none" if nothing was thrown.
std::string FailureOf(const std::function<void()>& misuse) {
  try {
    misuse();
  } catch (const SynchronizationException& failure) {
    return FormatText("%1 %2", failure.code(), failure.message()).c_str();
  }
  return "none";
}

TEST(Lock, ReadersShareAndAWriterHoldsUntilItsLastRelease) {
  MRWLock lock;
  ASSERT_TRUE(lock.readLock(0));
  EXPECT_FALSE(IsFreeFor(lock, kWrite));
  EXPECT_TRUE(IsFreeFor(lock, kRead));
  lock.release();

  // The writer's own read request adds a third hold instead of being refused. Others must stay out
  // until all three are released, whichever side they were taken on.
  ASSERT_TRUE(lock.writeLock(0) && lock.readLock(0) && lock.writeLock(0));
  for (int holds = 3; holds > 0; --holds) {
    EXPECT_FALSE(IsFreeFor(lock, kRead));
    EXPECT_FALSE(IsFreeFor(lock, kWrite));
    lock.release();
  }
  EXPECT_TRUE(IsFreeFor(lock, kWrite));
}

TEST(Lock, MisuseThrowsAndChangesNothing) {
  MRWLock lock;
  EXPECT_EQ(FailureOf([&] { lock.readLock(-2); }), "0 invalid waiting time");
  EXPECT_EQ(FailureOf([&] { lock.writeLock(-2); }), "0 Invalid wait time");

  lock.readLock(MRWLock::kForever);
  EXPECT_EQ(FailureOf([&] { lock.writeLock(0); }), "1 upgrade to write lock is not supported");
  // The refused upgrade has not cost the thread its read hold, which still keeps a writer out.
  EXPECT_FALSE(IsFreeFor(lock, kWrite));
  lock.release();
  EXPECT_EQ(FailureOf([&] { lock.release(); }), "2 Not holding a lock");
  EXPECT_TRUE(IsFreeFor(lock, kWrite));
}

TEST(Lock, ServesThreadsInOrderOfArrivalButAHolderAtOnce) {
  ManualClock clock;
  MRWLock lock;
  lock.readLock(0);

  std::vector<std::size_t> served;
  std::vector<std::future<bool>> waiting;
  for (const Side side : {kWrite, kRead, kWrite, kWrite, kRead}) {
    // `n` is fixed before the request joins the vector, so the first request is 0. No two readers
    // are neighbours in the queue, so service in order never runs two of these callbacks at once,
    // and `served` needs no lock of its own.
    waiting.push_back(Ask(lock, side, 1000, [&, n = waiting.size()] { served.push_back(n); }));
    // The next request may start only when this one is asleep, or the order of arrival would be
    // left to the scheduler.
    EXPECT_TRUE(clock.WaitForSleepers(waiting.size()));
  }
  // The holder gets in past five waiting threads. Its first release then gives back only this
  // second hold, so still nobody is served.
  EXPECT_TRUE(lock.readLock(0));
  lock.release();
  EXPECT_THAT(served, ElementsAre());
  lock.release();

  for (auto& request : waiting) EXPECT_TRUE(request.get());
  EXPECT_THAT(served, ElementsAre(0, 1, 2, 3, 4));
}

TEST(Lock, AWriterThatGivesUpLetsInTheReaderBehindIt) {
  ManualClock clock;
  MRWLock lock;
  lock.readLock(0);
  auto writer = Ask(lock, kWrite, 500);
  EXPECT_TRUE(clock.WaitForSleeper(500));
  auto reader = Ask(lock, kRead, 9000);
  EXPECT_TRUE(clock.WaitForSleeper(9000));

  clock.Advance(499);
  // After 499 of 500 ms the writer must be asleep again for the 1 ms that is left, not have given
  // up early.
  EXPECT_TRUE(clock.WaitForSleeper(1));
  clock.Advance(1);
  EXPECT_FALSE(writer.get());
  EXPECT_TRUE(reader.get());
  lock.release();
}

TEST(Lock, ATimeOutWinsOverALockThatHasJustBecomeFree) {
  ManualClock clock;
  MRWLock lock;
  lock.writeLock(0);
  auto reader = Ask(lock, kRead, 500);
  EXPECT_TRUE(clock.WaitForSleeper(500));
  // The deadline passes before the release, so the reader may wake to a free lock and must still
  // report failure. The last check shows that it left no hold behind.
  clock.Advance(500);
  lock.release();
  EXPECT_FALSE(reader.get());
  EXPECT_TRUE(IsFreeFor(lock, kWrite));
}

TEST(Lock, KeepsWritersAloneAmongManyThreads) {
  MRWLock lock;
  // Plain integers on purpose: only the lock protects them. A thread that got in beside a writer
  // could see `before` one ahead of `after`.
  int before = 0, after = 0;
  std::atomic<int> writes = 0;
  const auto contend = [&](std::int32_t waitMs) {
    for (int turn = 0; turn < 300; ++turn) {
      const bool isWriter = turn % 3 == 0;
      if (!(lock.*(isWriter ? kWrite : kRead))(waitMs)) continue;
      if (isWriter) {
        ++before;
        std::this_thread::yield();
        ++after;
        ++writes;
      }
      EXPECT_EQ(before, after);
      lock.release();
    }
  };
  {
    std::vector<std::jthread> threads;
    // The three threads with -1 must get in on each turn. Of 300 turns, 100 write, which gives the
    // lower bound of 3 * 100 = 300; the other two threads may miss turns. The end of the block
    // joins them all before the totals are read.
    for (const std::int32_t waitMs : {-1, -1, -1, 0, 1}) threads.emplace_back(contend, waitMs);
  }
  EXPECT_EQ(after, writes);
  EXPECT_GE(after, 300);
}

// A thread that waits on another process holds no lock meanwhile: a lock that lets go is free for
// writers and readers, and takes its holds back afterwards.
TEST(RemoteWait, LetsGoOfEveryLockAndTakesEachBackAsItWasHeld) {
  MRWLock outer, inner;
  ASSERT_TRUE(outer.writeLock(0) && outer.writeLock(0) && inner.readLock(0));
  std::future<bool> writer;
  {
    const RemoteWait away;
    EXPECT_FALSE(outer.isHeldByMe());
    EXPECT_TRUE(IsFreeFor(outer, kWrite));
    EXPECT_TRUE(IsFreeFor(inner, kWrite));
    // One that takes a lock before the wait ends has it first.
    ASSERT_TRUE(inner.writeLock(0));
    writer = Ask(inner, kWrite, MRWLock::kForever);
    inner.release();
    EXPECT_TRUE(writer.get());
  }
  // `away` has ended and restored two write holds on `outer` and one read hold on `inner`. So
  // `outer` is still closed after one release and free after the second.
  EXPECT_FALSE(IsFreeFor(outer, kRead));
  EXPECT_FALSE(IsFreeFor(inner, kWrite));
  inner.release();
  outer.release();
  EXPECT_FALSE(IsFreeFor(outer, kRead));
  outer.release();
  EXPECT_TRUE(IsFreeFor(outer, kWrite));
}

// A lock that the thread took again within the scope, and holds at its end, adds the holds.
TEST(RemoteWait, KeepsAHoldTakenWithinIt) {
  MRWLock lock;
  ASSERT_TRUE(lock.writeLock(0));
  {
    const RemoteWait away;
    ASSERT_TRUE(lock.writeLock(0));
  }
  for (int holds = 2; holds > 0; --holds) {
    EXPECT_FALSE(IsFreeFor(lock, kRead));
    lock.release();
  }
  EXPECT_TRUE(IsFreeFor(lock, kWrite));
}

// A write hold that was let go comes back no weaker, though the thread asked for the read side
// within the scope.
TEST(RemoteWait, AWriterThatReadsWithinItIsAWriterAfterIt) {
  MRWLock lock;
  ASSERT_TRUE(lock.writeLock(0));
  {
    const RemoteWait away;
    ASSERT_TRUE(lock.readLock(0));
    // Another reader is shut out already within the scope, so the read request was served as a
    // write hold.
    EXPECT_FALSE(IsFreeFor(lock, kRead));
  }
  for (int holds = 2; holds > 0; --holds) {
    EXPECT_FALSE(IsFreeFor(lock, kRead));
    lock.release();
  }
  EXPECT_TRUE(IsFreeFor(lock, kWrite));
}

// A parked writer lets readers in, also past the writers that queue behind it, and no writer; back
// from its wait, it has the lock alone once the readers that came in meanwhile have gone.
TEST(RemoteWait, AParkedWriterAdmitsReadersOnly) {
  ManualClock clock;
  MRWLock lock(MRWLock::Yielding::kAdmitsReaders);
  std::promise<void> parked, mayResume, readerMayGo;
  std::atomic<bool> isResumed = false, isReading = false;
  std::jthread recovery([&] {
    ASSERT_TRUE(lock.writeLock(0));
    {
      const RemoteWait away;
      // In this mode the lock is not let go: the thread still counts as its holder while readers
      // may enter.
      EXPECT_TRUE(lock.isHeldByMe());
      parked.set_value();
      mayResume.get_future().wait();
    }
    isResumed = true;
    lock.release();
  });
  parked.get_future().wait();

  auto writer = Ask(lock, kWrite, 60000);
  EXPECT_TRUE(clock.WaitForSleeper(60000));
  EXPECT_FALSE(IsFreeFor(lock, kWrite));
  // With a wait of 0 the reader must be admitted at once, past the queued writer. The gate is a
  // shared future because std::function needs a callable that can be copied.
  auto reader = Ask(lock, kRead, 0, [&, gate = readerMayGo.get_future().share()] {
    isReading = true;
    gate.wait();
  });
  ASSERT_TRUE(test_support::WaitUntil([&] { return isReading.load(); }));

  mayResume.set_value();
  // Real time, to give the recovery thread a chance to come back too early. It must not, as the
  // reader is still inside.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(isResumed);
  readerMayGo.set_value();
  EXPECT_TRUE(reader.get());
  recovery.join();
  EXPECT_TRUE(isResumed);
  EXPECT_TRUE(writer.get());
}

struct Owner : CRefCount, OwnedLock {
  // The last three texts are the assertions for a failed read, write and release. The failure's
  // message replaces %1.
  Owner() : OwnedLock({"Owner", "read: %1", "write: %1", "release: %1"}) {}
};

TEST(LockGuard, GivesBackOnlyTheHoldThatItTook) {
  CapturedLog log;
  const auto owner = MakeRef<Owner>();
  {
    MRWLockHelper reading(owner);
    reading.lock();
    {
      // One guard never asks and the other is refused. Neither may release the hold of `reading`
      // when it ends.
      MRWLockHelper unused(owner), refused(owner);
      EXPECT_FALSE(refused.lockModify());
      // One reference is the test's own and three belong to the guards.
      EXPECT_EQ(owner->GetRefCount(), 4);
    }
    EXPECT_THAT(log.Assertions(), ElementsAre("write: upgrade to write lock is not supported"));
    log.Clear();
    // The guard that holds the read side can itself move to writing, which a second guard could
    // not do.
    EXPECT_TRUE(reading.lockModify());
  }
  EXPECT_THAT(log.Assertions(), ElementsAre());
  // The guard has given back what it held, so one more release finds nothing and asserts.
  owner->releaseLock();
  EXPECT_THAT(log.Assertions(), ElementsAre("release: Not holding a lock"));
}

// A reader that asks to write is refused, and the work does not run unguarded.
TEST(LockGuard, WritingRunsNothingWithoutTheWriteSide) {
  CapturedLog log;
  const auto owner = MakeRef<Owner>();
  bool hasRun = false;
  Reading(owner, [&] {
    Writing(owner, [&] { hasRun = true; });
    return 0;
  });
  EXPECT_FALSE(hasRun);
  EXPECT_THAT(log.Assertions(), ElementsAre("write: upgrade to write lock is not supported"));
  // Outside the read the same call succeeds, which also shows that Reading gave its hold back.
  Writing(owner, [&] { hasRun = true; });
  EXPECT_TRUE(hasRun);
}

TEST(LockGuard, WithoutAnOwnerOnlyAsserts) {
  CapturedLog log;
  MRWLockHelper<Owner>(static_cast<Owner*>(nullptr)).lock();
  EXPECT_THAT(log.Assertions(), ElementsAre("The pointer shouldn't be null"));
}

}  // namespace
