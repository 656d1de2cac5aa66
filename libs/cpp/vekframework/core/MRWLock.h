#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/base/condition.h"
#include "platform/base/mutex.h"
#include "platform/base/string.h"

namespace Veklibhelper500 {

// Thrown by MRWLock, which is then as it was before the call.
class SynchronizationException {
 public:
  enum Code : std::int32_t { kInvalidWaitTime, kUpgrade, kNotHeld, kOutOfMemory };

  SynchronizationException(Code code, Nimbra500::SWCharString message)
      : m_code(code), m_message(std::move(message)) {}

  Code code() const { return m_code; }
  const Nimbra500::SWCharString& message() const { return m_message; }

 private:
  Code m_code;
  Nimbra500::SWCharString m_message;
};

// A reader-writer lock that serves threads in the order in which they ask: a reader waits for every
// earlier writer, and a writer for everyone before it.
//
// A thread that holds either side gets the read side again at once, even while writers wait, and
// one that holds the write side gets that again too. Each such hold needs its own `release`, by the
// same thread. A reader cannot become a writer without letting go first.
//
// No thread keeps a hold across a wait on another process (see RemoteWait): while it waits, its
// holds are let go, or, for a lock made to admit readers, its write hold is parked. A parked writer
// lets readers in, even past the writers that queue behind it, and keeps every other writer out
// until it lets go for good: those wait on the outcome of its work, not on the network.
//
// Clang's thread-safety analysis cannot express this lock: it knows no re-entrant hold, and blames
// a second one; OwnedLock marks only which side each call takes.
class MRWLock {
 public:
  static constexpr std::int32_t kForever = -1;

  enum class Yielding { kLetsGo, kAdmitsReaders };
  explicit MRWLock(Yielding yielding = Yielding::kLetsGo) : m_yielding(yielding) {}
  MRWLock(const MRWLock&) = delete;
  MRWLock& operator=(const MRWLock&) = delete;
  virtual ~MRWLock();

  // `waitMs` is kForever, 0 for one try, or a limit on the library's clock. A thread that wakes
  // after its limit gets false, even if the lock is free by then.
  bool readLock(std::int32_t waitMs);
  bool writeLock(std::int32_t waitMs);

  void release();

  // Whether the calling thread holds this lock, on either side, parked or not.
  bool isHeldByMe();

 private:
  friend class RemoteWait;
  enum class Mode { kRead, kWrite };

  // A thread's request and, once that is granted, its holds. Only that thread touches it.
  struct Request {
    std::uint64_t sequence;
    Mode mode;
    std::int32_t holdCount = 1;
    bool isParked = false;
  };

  // The sequence numbers of the requests that wait or hold.
  using WaitingQueue = std::set<std::uint64_t>;
  using Holders = std::map<std::thread::id, Request>;

  // What the calling thread held of this lock before a remote wait. A hold that was let go keeps
  // its entries of the queue and of the holders, so that taking it back needs no memory.
  struct Yielded {
    MRWLock* lock;
    Mode mode;
    std::int32_t holdCount;
    bool isParked;
    WaitingQueue::node_type queued = {};
    Holders::node_type holder = {};
  };
  Yielded Yield(Request& held);
  void Resume(Yielded& yielded) noexcept;
  void Unpark(Request& held);

  Request* FindOwnRequest();
  bool Acquire(Mode mode, std::int32_t waitMs);

  bool AwaitTurn(std::unique_lock<Nimbra500::Mutex>& queues, const Request& request,
                 std::int32_t waitMs) VEK_REQUIRES(m_queuesMutex, queues);
  bool HasTurn(const Request& request) const VEK_REQUIRES(m_queuesMutex);
  // `wasGranted` for a request that has held the lock.
  void Withdraw(const Request& request, bool wasGranted) VEK_REQUIRES(m_queuesMutex);
  WaitingQueue& QueueOf(Mode mode) VEK_REQUIRES(m_queuesMutex) {
    return mode == Mode::kRead ? m_readers : m_writers;
  }

  Nimbra500::Mutex m_queuesMutex;
  Nimbra500::Condition m_queuesChanged;
  WaitingQueue m_writers VEK_GUARDED_BY(m_queuesMutex);
  WaitingQueue m_readers VEK_GUARDED_BY(m_queuesMutex);
  std::uint64_t m_nextSequence VEK_GUARDED_BY(m_queuesMutex) = 0;
  // Readers that hold the lock: while a writer is parked, they need not be older than it.
  std::uint32_t m_grantedReaders VEK_GUARDED_BY(m_queuesMutex) = 0;
  bool m_isWriterParked VEK_GUARDED_BY(m_queuesMutex) = false;
  const Yielding m_yielding;

  // Apart from the queues, so that a repeated hold stays clear of the waiting threads. Taken last.
  Nimbra500::Mutex m_holdersMutex;
  Holders m_holders VEK_GUARDED_BY(m_holdersMutex);
};

// For the length of a scope in which the calling thread waits on another process (a request, a
// probe, a narrow, a fetch from a reference port, a logon, or the outcome of another thread's such
// work), it holds no MRWLock: each is let go, or parked, and taken back at the end, the earliest
// first, as it was held. What the thread read under a lock that it let go may have changed by
// then: it reads again, or merges its result into what it finds.
//
// Only the remote work itself goes in the scope: a parked writer that takes its lock again within
// the scope holds it for the rest of the scope. A thread that takes again a write hold that it let
// go gets the write side, even if it asks to read, so that the holds add up at the end no weaker
// than they were.
//
// Lack of memory throws VEKFrameworkException (OUT_OF_MEMORY) from the start of the scope, before
// any hold is let go; the end of the scope needs none, and always takes every hold back.
class RemoteWait {
 public:
  RemoteWait();
  ~RemoteWait();
  RemoteWait(const RemoteWait&) = delete;
  RemoteWait& operator=(const RemoteWait&) = delete;

 private:
  friend class MRWLock;

  // Whether the calling thread's scopes have let go of a write hold of `lock`.
  static bool HasLetGoOfWriting(const MRWLock& lock);

  std::vector<MRWLock::Yielded> m_yielded;  // The latest hold first.
  const RemoteWait* const m_outer;          // Of the same thread.
};

// Runs `work` within a RemoteWait and gives its result.
decltype(auto) AwayFromLocks(auto work) {
  const RemoteWait away;
  return work();
}

}  // namespace Veklibhelper500
