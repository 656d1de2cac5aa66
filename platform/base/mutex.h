#pragma once

#include <mutex>
#include <type_traits>
#include <utility>

#include "platform/base/export.h"
#include "platform/base/thread_annotations.h"

namespace Nimbra500 {

// A lock that is not re-entrant. Take it with std::lock_guard or std::unique_lock, as a
// std::mutex; unlike that, it tells clang's analysis what it guards and who holds it.
class VEK_CAPABILITY("mutex") Mutex {
 public:
  using is_analysed = void;

  constexpr Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() VEK_ACQUIRE() { m_mutex.lock(); }
  bool try_lock() VEK_TRY_ACQUIRE(true) { return m_mutex.try_lock(); }
  void unlock() VEK_RELEASE() { m_mutex.unlock(); }

  // Tells the analysis that the caller holds this lock, where it cannot see that itself: in a
  // predicate that a condition calls under the lock. It checks nothing.
  void AssertHeld() const VEK_ASSERT_CAPABILITY(this) {}

 private:
  std::mutex m_mutex;
};

// The locks of this library that the analysis knows: they say so with `is_analysed`.
template <class Lock>
concept AnalysedLock = requires {
  typename std::remove_const_t<Lock>::is_analysed;
};

}  // namespace Nimbra500

// The standard guards over those locks, with the same members, marked for the analysis. Without
// them it would take a std::lock_guard for a plain object, and every guarded access for a fault.
namespace std {

template <Nimbra500::AnalysedLock Lock>
class VEK_SCOPED_CAPABILITY lock_guard<Lock> {
 public:
  using mutex_type = Lock;

  explicit lock_guard(Lock& lock) VEK_ACQUIRE(lock) : m_lock(lock) { m_lock.lock(); }
  lock_guard(Lock& lock, adopt_lock_t) VEK_REQUIRES(lock) : m_lock(lock) {}
  ~lock_guard() VEK_RELEASE() { m_lock.unlock(); }

  lock_guard(const lock_guard&) = delete;
  lock_guard& operator=(const lock_guard&) = delete;

 private:
  Lock& m_lock;
};

template <Nimbra500::AnalysedLock Lock>
class VEK_SCOPED_CAPABILITY unique_lock<Lock> {
 public:
  using mutex_type = Lock;

  unique_lock() noexcept = default;
  explicit unique_lock(Lock& lock) VEK_ACQUIRE(lock) : m_lock(&lock) {
    m_lock->lock();
    m_owns = true;
  }
  unique_lock(Lock& lock, defer_lock_t) noexcept VEK_EXCLUDES(lock) : m_lock(&lock) {}
  unique_lock(Lock& lock, adopt_lock_t) VEK_REQUIRES(lock) : m_lock(&lock), m_owns(true) {}
  unique_lock(Lock& lock, try_to_lock_t) : m_lock(&lock), m_owns(lock.try_lock()) {}
  ~unique_lock() VEK_RELEASE() {
    if (m_owns) m_lock->unlock();
  }

  unique_lock(const unique_lock&) = delete;
  unique_lock& operator=(const unique_lock&) = delete;
  unique_lock(unique_lock&& other) noexcept
      : m_lock(std::exchange(other.m_lock, nullptr)), m_owns(std::exchange(other.m_owns, false)) {}
  unique_lock& operator=(unique_lock&& other) noexcept {
    unique_lock(std::move(other)).swap(*this);
    return *this;
  }

  void lock() VEK_ACQUIRE() {
    m_lock->lock();
    m_owns = true;
  }
  bool try_lock() VEK_TRY_ACQUIRE(true) { return m_owns = m_lock->try_lock(); }
  void unlock() VEK_RELEASE() {
    m_lock->unlock();
    m_owns = false;
  }

  void swap(unique_lock& other) noexcept {
    std::swap(m_lock, other.m_lock);
    std::swap(m_owns, other.m_owns);
  }
  Lock* release() noexcept {
    m_owns = false;
    return std::exchange(m_lock, nullptr);
  }

  bool owns_lock() const noexcept { return m_owns; }
  explicit operator bool() const noexcept { return m_owns; }
  Lock* mutex() const noexcept { return m_lock; }

 private:
  Lock* m_lock = nullptr;
  bool m_owns = false;
};

}  // namespace std
