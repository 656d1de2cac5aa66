#pragma once

#include "platform/base/trace.h"
#include "vekframework/core/MRWLock.h"
#include "vekframework/lock_helper.h"

namespace Veklibhelper500 {

// The lock behind an owner's `lock`, `lockModify` and `releaseLock`. It waits without limit. Lack
// of memory throws VEKFrameworkException; a misuse is only asserted, and then no hold is taken and
// the result is false.
class OwnedLock {
 public:
  // The owner's wording of those assertions, in which "%1" is the lock's complaint.
  struct Texts {
    const char* source;
    const char* lock;
    const char* lockModify;
    const char* releaseLock;
  };

  explicit OwnedLock(const Texts& texts) : m_texts(texts) {}

  bool lock();
  bool lockModify();
  void releaseLock();

 private:
  bool Attempt(const char* failureText, auto operation);

  const Texts m_texts;
  MRWLock m_lock;
};

// These run `work` under one side of the lock of `owner`, a plain or a counted pointer.
auto Reading(const auto& owner, auto work) {
  MRWLockHelper guard(owner);
  guard.lock();
  return work();
}

void Writing(const auto& owner, auto work) {
  MRWLockHelper guard(owner);
  guard.lockModify();
  work();
}

}  // namespace Veklibhelper500
