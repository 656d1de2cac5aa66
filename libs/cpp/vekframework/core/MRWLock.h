#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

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
// Clang's thread-safety analysis cannot express this lock: it knows no re-entrant hold, and blames
// a second one; OwnedLock marks only which side each call takes.
class MRWLock {
 public:
  static constexpr std::int32_t kForever = -1;

  virtual ~MRWLock();

  // `waitMs` is kForever, 0 for one try, or a limit on the library's clock. A thread that wakes
  // after its limit gets false, even if the lock is free by then.
  bool readLock(std::int32_t waitMs);
  bool writeLock(std::int32_t waitMs);

  void release();

 private:
  enum class Mode { kRead, kWrite };

  // A thread's request and, once that is granted, its holds. Only that thread touches it.
  struct Request {
    std::uint64_t sequence;
    Mode mode;
    std::int32_t holdCount = 1;
  };

  // The sequence numbers of the requests that wait or hold.
  using WaitingQueue = std::set<std::uint64_t>;

  Request* FindOwnRequest();
  bool Acquire(Mode mode, std::int32_t waitMs);

  bool AwaitTurn(std::unique_lock<Nimbra500::Mutex>& queues, const Request& request,
                 std::int32_t waitMs) VEK_REQUIRES(m_queuesMutex, queues);
  bool HasTurn(const Request& request) const VEK_REQUIRES(m_queuesMutex);
  void Withdraw(const Request& request) VEK_REQUIRES(m_queuesMutex);
  WaitingQueue& QueueOf(Mode mode) VEK_REQUIRES(m_queuesMutex) {
    return mode == Mode::kRead ? m_readers : m_writers;
  }

  Nimbra500::Mutex m_queuesMutex;
  Nimbra500::Condition m_queuesChanged;
  WaitingQueue m_writers VEK_GUARDED_BY(m_queuesMutex);
  WaitingQueue m_readers VEK_GUARDED_BY(m_queuesMutex);
  std::uint64_t m_nextSequence VEK_GUARDED_BY(m_queuesMutex) = 0;

  // Apart from the queues, so that a repeated hold stays clear of the waiting threads. Taken last.
  Nimbra500::Mutex m_holdersMutex;
  std::unordered_map<std::thread::id, Request> m_holders VEK_GUARDED_BY(m_holdersMutex);
};

}  // namespace Veklibhelper500
