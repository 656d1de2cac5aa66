#pragma once

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "platform/base/export.h"

namespace Nimbra500 {

// The base of objects that are shared by counting. A new object has one reference, which belongs to
// whoever made it; the last release deletes it. Any thread may add and release.
class VEK_API CRefCount {
 public:
  // Each gives the count that it has left behind.
  virtual std::int32_t addRef() const;
  virtual std::int32_t release() const;
  virtual ~CRefCount();

  // Exact only while no other thread can add or release. A holder that reads 1 is the only one.
  std::int32_t GetRefCount() const { return m_refCount.load(std::memory_order_acquire); }

  // Adds a reference unless the last one has gone. For code that keeps a plain pointer, under a
  // lock that the object's destructor takes to withdraw it.
  [[nodiscard]] bool TryAddRef() const;

  // For the same, where the pointer is withdrawn only after this base has been destroyed.
  std::atomic<std::int32_t>& Counter() const { return m_refCount; }

 protected:
  CRefCount() = default;

  // The count belongs to the object, not to its value: it is neither copied nor assigned.
  CRefCount(const CRefCount&) {}
  CRefCount& operator=(const CRefCount&) { return *this; }

  // Drops a reference without deleting; gives the number that remain.
  std::int32_t DropRef() const { return m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1; }

 private:
  mutable std::atomic<std::int32_t> m_refCount{1};
};

// A counted class made fit for the stack or for a member: no release deletes it, so it must outlive
// every reference that it hands out.
template <class Counted>
class CStackRefCount : public Counted {
 public:
  using Counted::Counted;

  std::int32_t release() const override { return this->DropRef(); }
};

// Holds one reference, or nothing. A raw pointer is adopted: its reference passes to the smart
// pointer. Use `Retain` for an object that is only borrowed.
template <class T>
class CSmartRefCountPtr {
 public:
  constexpr CSmartRefCountPtr() = default;
  constexpr CSmartRefCountPtr(std::nullptr_t) {}
  explicit CSmartRefCountPtr(T* adopted) : m_object(adopted) {}

  CSmartRefCountPtr(const CSmartRefCountPtr& other) : m_object(other.Share()) {}
  CSmartRefCountPtr(CSmartRefCountPtr&& other) noexcept : m_object(other.Detach()) {}

  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  CSmartRefCountPtr(CSmartRefCountPtr<U> other) : m_object(other.Detach()) {}

  ~CSmartRefCountPtr() {
    // A stub helper's own `release` hides that of its count.
    using Counted = std::conditional_t<std::is_base_of_v<CRefCount, T>, CRefCount, T>;
    if (const Counted* const counted = m_object) counted->release();
  }

  CSmartRefCountPtr& operator=(CSmartRefCountPtr other) noexcept {
    std::swap(m_object, other.m_object);
    return *this;
  }

  T* Get() const { return m_object; }
  T* operator->() const { return m_object; }
  T& operator*() const { return *m_object; }
  explicit operator bool() const { return m_object != nullptr; }

  // Hands this pointer's reference to the caller and leaves it null.
  [[nodiscard]] T* Detach() { return std::exchange(m_object, nullptr); }

  // Hands a new reference to the caller.
  [[nodiscard]] T* Share() const {
    if (m_object) m_object->addRef();
    return m_object;
  }

  bool operator==(const CSmartRefCountPtr&) const = default;
  std::strong_ordering operator<=>(const CSmartRefCountPtr& other) const {
    return std::compare_three_way()(m_object, other.m_object);
  }

 private:
  T* m_object = nullptr;
};

template <class T, class... Args>
CSmartRefCountPtr<T> MakeRef(Args&&... args) {
  return CSmartRefCountPtr<T>(new T(std::forward<Args>(args)...));
}

// A reference of the caller's own to an object that it has borrowed; null for null.
template <class T>
CSmartRefCountPtr<T> Retain(T* borrowed) {
  if (borrowed) borrowed->addRef();
  return CSmartRefCountPtr<T>(borrowed);
}

}  // namespace Nimbra500
