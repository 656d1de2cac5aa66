#include "platform/base/interlocked.h"

#include <thread>

#include "platform/base/process.h"

namespace Nimbra500 {

void SInterlockedBase::LockContended(SInterlockedInt32s& word) {
  // With one processor the holder cannot move while this thread spins.
  const int spinCount = SSystem::NumberOfCPUs() > 1 ? 100 : 1;
  do {
    int spins = 0;
    while (word.load(std::memory_order_relaxed) != 0) {
      if (++spins < spinCount) continue;
      std::this_thread::yield();
      spins = 0;
    }
  } while (word.exchange(1, std::memory_order_acquire) != 0);
}

}  // namespace Nimbra500
