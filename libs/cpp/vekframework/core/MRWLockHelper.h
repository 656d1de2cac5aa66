#pragma once

#include "platform/base/thread_annotations.h"
#include "platform/base/trace.h"
#include "vekframework/core/MRWLock.h"
#include "vekframework/lock_helper.h"

namespace Veklibhelper500 {

// The lock behind an owner's `lock`, `lockModify` and `releaseLock`. It waits without limit. Lack
// of memory throws VEKFrameworkException; a misuse is only asserted, and then no hold is taken and
// the result is false.
//
// To the analysis it is a reader-writer lock that each call takes or gives back once. It checks no
// data against it: the owners' data is read through guards and the lambdas of Reading and Writing,
// and the analysis sees neither as a hold.
class VEK_CAPABILITY("reader-writer lock") OwnedLock {
 public:
  // The owner's wording of those assertions, in which "%1" is the lock's complaint.
  struct Texts {
    const char* source;
    const char* lock;
    const char* lockModify;
    const char* releaseLock;
  };

  explicit OwnedLock(const Texts& texts, MRWLock::Yielding yielding = MRWLock::Yielding::kLetsGo)
      : m_texts(texts), m_lock(yielding) {}

  bool lock() VEK_ACQUIRE_SHARED();
  // The read side if it can be had at once: not while another thread holds or waits for the write
  // side, unless this one holds the lock already.
  bool tryLock() VEK_TRY_ACQUIRE_SHARED(true);
  [[nodiscard]] bool lockModify() VEK_ACQUIRE();
  void releaseLock() VEK_RELEASE_GENERIC();

  // Whether the calling thread holds either side.
  bool isHeldByMe() { return m_lock.isHeldByMe(); }

 private:
  bool Attempt(const char* failureText, auto operation);

  const Texts m_texts;
  MRWLock m_lock;
};

// These run `work` under one side of the lock of `owner`, a plain or a counted pointer. Where the
// write side is refused (a misuse, such as a reader's asking for it, which the lock asserts), the
// work is not run: it would write unguarded.
auto Reading(const auto& owner, auto work) {
  MRWLockHelper guard(owner);
  guard.lock();
  return work();
}

void Writing(const auto& owner, auto work) {
  MRWLockHelper guard(owner);
  if (guard.lockModify()) work();
}

}  // namespace Veklibhelper500
