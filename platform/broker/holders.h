#pragma once

#include <atomic>
#include <memory>
#include <utility>

#include "platform/base/export.h"
#include "platform/base/ref_count.h"
#include "platform/broker/types.h"

// Reaches an object's count without touching the object, whose destructors may be running. For a
// table that the object leaves, under the table's lock, before its memory is freed.
class VEK_API OBWeakCount {
 public:
  explicit OBWeakCount(std::atomic<CORBA_Long>& count) : m_count(&count) {}

  // Adds a reference unless the last one has gone.
  [[nodiscard]] bool TryAdd() const;

 private:
  std::atomic<CORBA_Long>* m_count;
};

// The count of references, servants and type codes. A new object has one reference, which belongs
// to whoever made it; the last release deletes it. Any thread may add and release.
class VEK_API OBRefCount {
 public:
  OBRefCount(const OBRefCount&) = delete;
  OBRefCount& operator=(const OBRefCount&) = delete;
  virtual ~OBRefCount();

  void _OB_incRef() const;
  void _OB_decRef() const;

  OBWeakCount _OB_weakCount() const;
  [[nodiscard]] bool _OB_tryIncRef() const { return _OB_weakCount().TryAdd(); }

  // For traces: another thread may have changed it already.
  CORBA_Long _OB_getRef() const;

 protected:
  OBRefCount() = default;

  // For a class that is a CRefCount too, which calls this in its constructor. From then on `owner`
  // keeps the only count: OBDuplicate and OBRelease are its addRef and release.
  void _OB_shareCount(const Nimbra500::CRefCount& owner) { m_owner = &owner; }

 private:
  mutable std::atomic<CORBA_Long> m_count{1};
  const Nimbra500::CRefCount* m_owner = nullptr;
};

// All of these accept nil.
inline void OBDuplicate(const OBRefCount* object) {
  if (object) object->_OB_incRef();
}
inline void OBRelease(const OBRefCount* object) {
  if (object) object->_OB_decRef();
}
inline void CORBA_release(const OBRefCount* object) { OBRelease(object); }
inline bool CORBA_is_nil(const OBRefCount* object) { return object == nullptr; }

// Returns `object` with one more reference, which is the caller's.
template <class T>
[[nodiscard]] T* OBShare(T* object) {
  OBDuplicate(object);
  return object;
}

// Holds one reference, or nil. A plain pointer is adopted: pass `OBShare(p)` for a borrowed one.
template <class T>
class OBObjVar {
 public:
  OBObjVar() = default;
  OBObjVar(T* adopted) : m_object(adopted) {}
  OBObjVar(const OBObjVar& other) : m_object(OBShare(other.m_object)) {}
  OBObjVar(OBObjVar&& other) noexcept : m_object(other._retn()) {}
  template <class U>
  requires std::is_convertible_v<U*, T*> OBObjVar(const OBObjVar<U>& other)
      : m_object(OBShare(other.in())) {}
  ~OBObjVar() { OBRelease(m_object); }

  OBObjVar& operator=(OBObjVar other) noexcept {
    std::swap(m_object, other.m_object);
    return *this;
  }

  operator T*() const { return m_object; }
  T* operator->() const { return m_object; }
  T* in() const { return m_object; }
  T*& inout() { return m_object; }

  // Releases the reference and gives the place for an out parameter.
  T*& out() { return (*this = OBObjVar()).m_object; }

  // Hands the reference to the caller.
  [[nodiscard]] T* _retn() { return std::exchange(m_object, nullptr); }

 private:
  T* m_object = nullptr;
};

// Owns one sequence, record or any on the heap, or nothing. A pointer is adopted; copies are deep.
template <class T>
class OBSeqVar {
 public:
  OBSeqVar() = default;
  OBSeqVar(T* adopted) : m_value(adopted) {}
  OBSeqVar(const OBSeqVar& other) : m_value(other.m_value ? new T(*other.m_value) : nullptr) {}
  OBSeqVar(OBSeqVar&& other) noexcept : m_value(other._retn()) {}
  ~OBSeqVar() { delete m_value; }

  OBSeqVar& operator=(OBSeqVar other) noexcept {
    std::swap(m_value, other.m_value);
    return *this;
  }

  explicit operator bool() const { return m_value != nullptr; }
  operator const T&() const { return *m_value; }
  T& operator*() const { return *m_value; }
  T* operator->() const { return m_value; }
  decltype(auto) operator[](CORBA_ULong index) const { return (*m_value)[index]; }
  const T& in() const { return *m_value; }
  T& inout() { return *m_value; }
  T* ptr() const { return m_value; }

  // Deletes the value and gives the place for an out parameter.
  T*& out() { return (*this = OBSeqVar()).m_value; }

  // Hands the value to the caller.
  [[nodiscard]] T* _retn() { return std::exchange(m_value, nullptr); }

 private:
  T* m_value = nullptr;
};
