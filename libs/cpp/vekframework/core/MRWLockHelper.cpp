/*
 * Runs each lock operation through one wrapper, which turns the lock's own exceptions into either
 * a thrown out-of-memory error or an asserted false.
 */
#include "vekframework/core/MRWLockHelper.h"

#include "vekframework/core/framework_errors.h"

namespace Veklibhelper500 {

bool OwnedLock::Attempt(const char* failureText, auto operation) {
  try {
    operation();
    return true;
  } catch (const SynchronizationException& failure) {
    if (failure.code() == SynchronizationException::kOutOfMemory) ThrowOutOfMemory();
    return Nimbra500::SAssert(m_texts.source, __LINE__, "false", failureText, failure.message());
  }
}

// These three are the lock: their holds live in MRWLock, out of the analysis's sight.
bool OwnedLock::lock() VEK_NO_THREAD_SAFETY_ANALYSIS {
  return Attempt(m_texts.lock, [this] { m_lock.readLock(MRWLock::kForever); });
}

bool OwnedLock::tryLock() VEK_NO_THREAD_SAFETY_ANALYSIS {
  bool isHeld = false;
  // Attempt only tells that the call did not throw, and isHeld whether the zero wait got the read
  // side. A busy lock thus gives false without an assertion.
  return Attempt(m_texts.lock, [&] { isHeld = m_lock.readLock(0); }) && isHeld;
}

bool OwnedLock::lockModify() VEK_NO_THREAD_SAFETY_ANALYSIS {
  return Attempt(m_texts.lockModify, [this] { m_lock.writeLock(MRWLock::kForever); });
}

void OwnedLock::releaseLock() VEK_NO_THREAD_SAFETY_ANALYSIS {
  Attempt(m_texts.releaseLock, [this] { m_lock.release(); });
}

}  // namespace Veklibhelper500
