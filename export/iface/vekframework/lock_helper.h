#pragma once

#include <utility>

#include "platform/base/ref_count.h"
#include "platform/base/thread_annotations.h"
#include "platform/base/trace.h"

namespace Veklibhelper500 {

// How MRWLockHelper takes and gives back the lock of an owner: by default through the owner's
// `lock` (the read side), `lockModify` (the write side) and `releaseLock`. A guard that is given no
// owner reports under `kTraceSource`.
//
// Clang's thread-safety analysis does not follow a hold into the guard: each owner names its own
// lock, which a template over all of them cannot name.
template <class Owner>
struct LockSides {
  static constexpr char kTraceSource[] = "MRWLockHelper";
  static bool Read(Owner& owner) VEK_NO_THREAD_SAFETY_ANALYSIS { return owner.lock(); }
  [[nodiscard]] static bool Write(Owner& owner) VEK_NO_THREAD_SAFETY_ANALYSIS {
    return owner.lockModify();
  }
  static void Release(Owner& owner) VEK_NO_THREAD_SAFETY_ANALYSIS { owner.releaseLock(); }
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
// With a null owner it asserts, and takes no hold.
template <class Owner>
class MRWLockHelper {
  using Sides = LockSides<Owner>;

 public:
  explicit MRWLockHelper(Owner* borrowed) : m_pointer(Nimbra500::Retain(borrowed)) {
    static constexpr const char* kTraceSource = Sides::kTraceSource;
    VEK_ASSERT(m_pointer, Nimbra500::ReportedAs("m_pointer != NULL"),
               "The pointer shouldn't be null");
  }
  explicit MRWLockHelper(const Nimbra500::CSmartRefCountPtr<Owner>& owner)
      : MRWLockHelper(owner.Get()) {}

  MRWLockHelper(const MRWLockHelper&) = delete;
  MRWLockHelper& operator=(const MRWLockHelper&) = delete;
  ~MRWLockHelper() { releaseLock(); }

  // Whether the hold was taken. The write side is refused to a thread that holds the read side,
  // and then nothing that needs it may be written.
  bool lock() { return Take(&Sides::Read); }
  [[nodiscard]] bool lockModify() { return Take(&Sides::Write); }

  void releaseLock() {
    if (std::exchange(m_holds, false)) Sides::Release(*m_pointer);
  }

 private:
  bool Take(bool (*side)(Owner&)) {
    releaseLock();
    m_holds = m_pointer && side(*m_pointer);
    return m_holds;
  }

  const Nimbra500::CSmartRefCountPtr<Owner> m_pointer;
  bool m_holds = false;
};

}  // namespace Veklibhelper500
