#include "vekframework/core/MRWLock.h"

#include <new>

#include "platform/base/clock.h"

using namespace Nimbra500;

namespace Veklibhelper500 {

using Failure = SynchronizationException;

MRWLock::~MRWLock() = default;

bool MRWLock::readLock(std::int32_t waitMs) {
  if (waitMs < kForever) throw Failure(Failure::kInvalidWaitTime, u"invalid waiting time");
  return Acquire(Mode::kRead, waitMs);
}

bool MRWLock::writeLock(std::int32_t waitMs) {
  if (waitMs < kForever) throw Failure(Failure::kInvalidWaitTime, u"Invalid wait time");
  return Acquire(Mode::kWrite, waitMs);
}

void MRWLock::release() {
  Request* const held = FindOwnRequest();
  if (!held) throw Failure(Failure::kNotHeld, u"Not holding a lock");
  if (--held->holdCount > 0) return;

  const std::lock_guard queues(m_queuesMutex);
  Withdraw(*held);
  m_queuesChanged.NotifyAll();
}

MRWLock::Request* MRWLock::FindOwnRequest() {
  const std::lock_guard holders(m_holdersMutex);
  const auto found = m_holders.find(std::this_thread::get_id());
  return found == m_holders.end() ? nullptr : &found->second;
}

bool MRWLock::Acquire(Mode mode, std::int32_t waitMs) {
  if (Request* const held = FindOwnRequest()) {
    if (mode == Mode::kWrite && held->mode == Mode::kRead) {
      throw Failure(Failure::kUpgrade, u"upgrade to write lock is not supported");
    }
    ++held->holdCount;
    return true;
  }

  std::unique_lock queues(m_queuesMutex);
  const Request request{m_nextSequence++, mode};
  const auto giveUp = [&] {
    m_queuesMutex.AssertHeld();
    Withdraw(request);
    // Nobody can have queued behind a single try.
    if (waitMs != 0) m_queuesChanged.NotifyAll();
  };

  try {
    QueueOf(mode).insert(request.sequence);
    if (AwaitTurn(queues, request, waitMs)) {
      const std::lock_guard holders(m_holdersMutex);
      m_holders.emplace(std::this_thread::get_id(), request);
      return true;
    }
  } catch (const std::bad_alloc&) {
    giveUp();
    throw Failure(Failure::kOutOfMemory, u"Out of memory");
  }
  giveUp();
  return false;
}

bool MRWLock::AwaitTurn(std::unique_lock<Nimbra500::Mutex>& queues, const Request& request,
                        std::int32_t waitMs) {
  if (HasTurn(request)) return true;
  if (waitMs == 0) return false;

  std::optional<STime> deadline;
  if (waitMs != kForever) deadline = STime::GetCurrentTime() + STimeSpan(waitMs);
  do {
    m_queuesChanged.WaitUntil(queues, deadline);
    if (deadline && *deadline <= STime::GetCurrentTime()) return false;
  } while (!HasTurn(request));
  return true;
}

bool MRWLock::HasTurn(const Request& request) const {
  const auto hasEarlier = [&](const WaitingQueue& queue) {
    return !queue.empty() && *queue.begin() < request.sequence;
  };
  return !hasEarlier(m_writers) && (request.mode == Mode::kRead || !hasEarlier(m_readers));
}

void MRWLock::Withdraw(const Request& request) {
  QueueOf(request.mode).erase(request.sequence);
  const std::lock_guard holders(m_holdersMutex);
  m_holders.erase(std::this_thread::get_id());
}

}  // namespace Veklibhelper500
