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

bool OwnedLock::lock() {
  return Attempt(m_texts.lock, [this] { m_lock.readLock(MRWLock::kForever); });
}

bool OwnedLock::lockModify() {
  return Attempt(m_texts.lockModify, [this] { m_lock.writeLock(MRWLock::kForever); });
}

void OwnedLock::releaseLock() {
  Attempt(m_texts.releaseLock, [this] { m_lock.release(); });
}

}  // namespace Veklibhelper500
