#pragma once

#include <atomic>
#include <cstdint>

#include "platform/base/export.h"

namespace Nimbra500 {

using SInterlockedInt32s = std::atomic<std::int32_t>;

// An atomic pointer, null at first. `Pointer` is the pointer type itself.
template <class Pointer>
class SInterlockedPtr : public std::atomic<Pointer> {
 public:
  using std::atomic<Pointer>::atomic;
  using std::atomic<Pointer>::operator=;

  // For callers that hold the lock under which the pointer is written.
  Pointer nonInterlockedRead() const { return this->load(std::memory_order_relaxed); }
};

// The operations on a lock word, which is 0 when free and 1 when held.
class VEK_API SInterlockedBase {
 public:
  static void asmLock(SInterlockedInt32s& word) {
    if (word.exchange(1, std::memory_order_acquire) != 0) LockContended(word);
  }
  static void asmUnlock(SInterlockedInt32s& word) { word.store(0, std::memory_order_release); }

 private:
  static void LockContended(SInterlockedInt32s& word);
};

// A lock of one word for sections that are short and seldom contended: it spins, then yields the
// processor. Not re-entrant. Take it with std::lock_guard.
class VEK_API SSpinLock {
 public:
  void lock() const { SInterlockedBase::asmLock(m_word); }
  void unlock() const { SInterlockedBase::asmUnlock(m_word); }

 private:
  mutable SInterlockedInt32s m_word = 0;
};

}  // namespace Nimbra500
