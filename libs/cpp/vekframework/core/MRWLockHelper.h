#pragma once

#include "platform/base/ref_count.h"
#include "platform/base/trace.h"
#include "vekframework/core/MRWLock.h"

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

// Keeps a counted owner alive for a scope, and gives back at its end the hold taken through it, if
// there is one:
//
//   MRWLockHelper guard(manager);
//   guard.lock();
//   if (cached) return;
//   guard.lockModify();
//
// It has one hold at most: asking for another lets go of the first, so others may come in between.
template <class Owner>
class MRWLockHelper {
 public:
  explicit MRWLockHelper(Owner* borrowed) : m_pointer(Nimbra500::Retain(borrowed)) {
    static constexpr char kTraceSource[] = "MRWLockHelper";
    VEK_ASSERT(m_pointer, Nimbra500::ReportedAs("m_pointer != NULL"),
               "The pointer shouldn't be null");
  }
  explicit MRWLockHelper(const Nimbra500::CSmartRefCountPtr<Owner>& owner)
      : MRWLockHelper(owner.Get()) {}

  MRWLockHelper(const MRWLockHelper&) = delete;
  MRWLockHelper& operator=(const MRWLockHelper&) = delete;
  ~MRWLockHelper() { releaseLock(); }

  void lock() {
    releaseLock();
    m_holds = m_pointer && m_pointer->lock();
  }

  void lockModify() {
    releaseLock();
    m_holds = m_pointer && m_pointer->lockModify();
  }

  void releaseLock() {
    if (std::exchange(m_holds, false)) m_pointer->releaseLock();
  }

 private:
  const Nimbra500::CSmartRefCountPtr<Owner> m_pointer;
  bool m_holds = false;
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
