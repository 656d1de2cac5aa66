#include "vekframework/core/MRWLock.h"

#include <algorithm>
#include <new>

#include "platform/base/clock.h"
#include "vekframework/core/framework_errors.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

// The locks that the calling thread holds, the earliest first. Only that thread touches it.
thread_local std::vector<MRWLock*> t_heldLocks;
// The calling thread's innermost RemoteWait.
thread_local const RemoteWait* t_innermostWait = nullptr;

}  // namespace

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
  if (held->isParked) m_isWriterParked = false;
  Withdraw(*held, true);
  m_queuesChanged.NotifyAll();
}

bool MRWLock::isHeldByMe() { return FindOwnRequest() != nullptr; }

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
    if (held->isParked) Unpark(*held);
    ++held->holdCount;
    return true;
  }

  if (mode == Mode::kRead && RemoteWait::HasLetGoOfWriting(*this)) mode = Mode::kWrite;
  std::unique_lock queues(m_queuesMutex);
  const Request request{m_nextSequence++, mode};
  const auto giveUp = [&] {
    m_queuesMutex.AssertHeld();
    Withdraw(request, false);
    // Nobody can have queued behind a single try.
    if (waitMs != 0) m_queuesChanged.NotifyAll();
  };

  try {
    QueueOf(mode).insert(request.sequence);
    if (AwaitTurn(queues, request, waitMs)) {
      t_heldLocks.reserve(t_heldLocks.size() + 1);
      {
        const std::lock_guard holders(m_holdersMutex);
        m_holders.emplace(std::this_thread::get_id(), request);
      }
      if (mode == Mode::kRead) ++m_grantedReaders;
      t_heldLocks.push_back(this);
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

// A parked writer is always the first: the writers behind it wait, so no reader waits for them.
bool MRWLock::HasTurn(const Request& request) const {
  const auto hasEarlier = [&](const WaitingQueue& queue) {
    return !queue.empty() && *queue.begin() < request.sequence;
  };
  if (request.mode == Mode::kRead) return m_isWriterParked || !hasEarlier(m_writers);
  return !hasEarlier(m_writers) && !hasEarlier(m_readers) && m_grantedReaders == 0;
}

void MRWLock::Withdraw(const Request& request, bool wasGranted) {
  QueueOf(request.mode).erase(request.sequence);
  if (wasGranted && request.mode == Mode::kRead) --m_grantedReaders;
  {
    const std::lock_guard holders(m_holdersMutex);
    m_holders.erase(std::this_thread::get_id());
  }
  if (wasGranted) std::erase(t_heldLocks, this);
}

// ---- Remote waits.

MRWLock::Yielded MRWLock::Yield(Request& held) {
  Yielded yielded{this, held.mode, held.holdCount,
                  held.mode == Mode::kWrite && m_yielding == Yielding::kAdmitsReaders};
  const std::lock_guard queues(m_queuesMutex);
  if (yielded.isParked) {
    held.isParked = true;
    m_isWriterParked = true;
  } else {
    // As Withdraw does, but the entries are kept for the way back.
    yielded.queued = QueueOf(held.mode).extract(held.sequence);
    if (held.mode == Mode::kRead) --m_grantedReaders;
    {
      const std::lock_guard holders(m_holdersMutex);
      yielded.holder = m_holders.extract(std::this_thread::get_id());
    }
    std::erase(t_heldLocks, this);
  }
  m_queuesChanged.NotifyAll();
  return yielded;
}

void MRWLock::Unpark(Request& held) {
  std::unique_lock queues(m_queuesMutex);
  held.isParked = false;
  m_isWriterParked = false;
  // The readers let in meanwhile finish first; those that come now wait.
  AwaitTurn(queues, held, kForever);
}

// A hold that was let go queues again behind those who asked meanwhile, with the entries that it
// kept: re-inserting a node allocates nothing, and the thread's list has room for what it held.
void MRWLock::Resume(Yielded& yielded) noexcept {
  if (yielded.isParked) {
    if (Request* const held = FindOwnRequest(); held && held->isParked) Unpark(*held);
    return;
  }
  // Taken again within the scope and still held: the holds add up, on the write side if either is.
  if (Request* const held = FindOwnRequest()) {
    held->holdCount += yielded.holdCount;
    return;
  }
  std::unique_lock queues(m_queuesMutex);
  Request& request = yielded.holder.mapped();
  request = {m_nextSequence++, yielded.mode, yielded.holdCount};
  yielded.queued.value() = request.sequence;
  QueueOf(request.mode).insert(std::move(yielded.queued));
  AwaitTurn(queues, request, kForever);
  {
    const std::lock_guard holders(m_holdersMutex);
    m_holders.insert(std::move(yielded.holder));
  }
  if (yielded.mode == Mode::kRead) ++m_grantedReaders;
  t_heldLocks.push_back(this);
}

RemoteWait::RemoteWait() : m_outer(t_innermostWait) {
  try {
    m_yielded.reserve(t_heldLocks.size());
  } catch (const std::bad_alloc&) {
    ThrowOutOfMemory();
  }
  // The latest first; a lock that is let go leaves the list, behind the place reached.
  for (std::size_t index = t_heldLocks.size(); index-- > 0;) {
    MRWLock* const lock = t_heldLocks[index];
    MRWLock::Request* const request = lock->FindOwnRequest();
    if (request && !request->isParked) m_yielded.push_back(lock->Yield(*request));
  }
  t_innermostWait = this;
}

RemoteWait::~RemoteWait() {
  t_innermostWait = m_outer;
  for (auto yielded = m_yielded.rbegin(); yielded != m_yielded.rend(); ++yielded) {
    yielded->lock->Resume(*yielded);
  }
}

bool RemoteWait::HasLetGoOfWriting(const MRWLock& lock) {
  for (const RemoteWait* wait = t_innermostWait; wait; wait = wait->m_outer) {
    for (const MRWLock::Yielded& yielded : wait->m_yielded) {
      if (yielded.lock == &lock && yielded.mode == MRWLock::Mode::kWrite) return true;
    }
  }
  return false;
}

}  // namespace Veklibhelper500
