// What a remote wait does when memory runs out. This program can refuse a thread its allocations,
// so it has a file of its own.

#include <gmock/gmock.h>

#include <cstdlib>
#include <future>
#include <new>
#include <optional>
#include <thread>

#include "support/framework_failure.h"
#include "support/wait.h"
#include "vekframework/core/MRWLock.h"

namespace {

// How many of the calling thread's next allocations to refuse; -1 refuses all of them.
thread_local int t_refusals = 0;

void* Take(std::size_t size) {
  if (t_refusals != 0) {
    if (t_refusals > 0) --t_refusals;
    throw std::bad_alloc();
  }
  void* const memory = std::malloc(size ? size : 1);
  if (!memory) throw std::bad_alloc();
  return memory;
}

// Out of line, or the compiler sees `free` meet what `new` gave, and warns of a mismatch.
[[gnu::noinline]] void GiveBack(void* memory) noexcept { std::free(memory); }

}  // namespace

void* operator new(std::size_t size) { return Take(size); }
void* operator new[](std::size_t size) { return Take(size); }
void operator delete(void* memory) noexcept { GiveBack(memory); }
void operator delete[](void* memory) noexcept { GiveBack(memory); }
void operator delete(void* memory, std::size_t) noexcept { GiveBack(memory); }
void operator delete[](void* memory, std::size_t) noexcept { GiveBack(memory); }

namespace {

using namespace Veklibhelper500;
using test_support::FailureOf;

class RefusedMemory {
 public:
  explicit RefusedMemory(int refusals = -1) { t_refusals = refusals; }
  ~RefusedMemory() { t_refusals = 0; }
  RefusedMemory(const RefusedMemory&) = delete;
  RefusedMemory& operator=(const RefusedMemory&) = delete;
};

bool IsFreeToWrite(MRWLock& lock) {
  return std::async(std::launch::async,
                    [&] {
                      if (!lock.writeLock(0)) return false;
                      lock.release();
                      return true;
                    })
      .get();
}

// Lack of memory is reported where the scope begins, while the thread still holds what it held.
TEST(RemoteWait, ThatLacksMemoryToBeginSaysSoAndKeepsTheHolds) {
  MRWLock lock;
  ASSERT_TRUE(lock.writeLock(0));
  {
    const RefusedMemory once(1);
    EXPECT_EQ(FailureOf([] { const RemoteWait away; }), "13 42502 Out of memory ()");
  }
  EXPECT_TRUE(lock.isHeldByMe());
  EXPECT_FALSE(IsFreeToWrite(lock));
  lock.release();
  EXPECT_TRUE(IsFreeToWrite(lock));
}

// The end of the scope needs no memory: the thread takes each hold back as it was, a let-go one
// behind a writer that came meanwhile, and a parked one, with every allocation refused.
TEST(RemoteWait, TakesItsHoldsBackWithoutMemory) {
  MRWLock letGo, parked(MRWLock::Yielding::kAdmitsReaders);
  ASSERT_TRUE(parked.writeLock(0) && letGo.writeLock(0) && letGo.writeLock(0));
  const int waiter = test_support::ThreadId();
  std::promise<void> isWriting, mayStop;
  std::future<void> writer;
  std::jthread opener;
  {
    std::optional<RemoteWait> away(std::in_place);
    writer = std::async(std::launch::async, [&] {
      ASSERT_TRUE(letGo.writeLock(MRWLock::kForever));
      isWriting.set_value();
      mayStop.get_future().wait();
      letGo.release();
    });
    isWriting.get_future().wait();
    opener = std::jthread([&] {
      EXPECT_TRUE(test_support::WaitUntilBlocked(waiter));
      mayStop.set_value();
    });
    const RefusedMemory none;
    away.reset();
  }
  writer.get();
  for (MRWLock* lock : {&letGo, &letGo, &parked}) {
    EXPECT_TRUE(lock->isHeldByMe());
    EXPECT_FALSE(IsFreeToWrite(*lock));
    lock->release();
  }
  EXPECT_TRUE(IsFreeToWrite(letGo));
  EXPECT_TRUE(IsFreeToWrite(parked));
}

}  // namespace
