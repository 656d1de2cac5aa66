/*
 * Thin layers over the standard containers and unique_ptr: the array and the pointer derive
 * publicly, so the whole standard interface stays usable, while the map and the set are plain
 * aliases.
 */
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "platform/base/string.h"
#include "platform/base/trace.h"

namespace Nimbra500 {

template <class T>
class ZQArray : public std::vector<T> {
 public:
  using std::vector<T>::vector;
  ZQArray() = default;
  ZQArray(std::vector<T> items) : std::vector<T>(std::move(items)) {}

  std::size_t GetSize() const { return this->size(); }
  // Growing appends value-initialised elements, zeros for numbers; shrinking destroys those at the
  // end.
  void SetSize(std::size_t count) { this->resize(count); }
};

template <class Key, class Value, class Less = std::less<Key>>
using ZQMap = std::map<Key, Value, Less>;

template <class Key, class Less = std::less<Key>>
using ZQSet = std::set<Key, Less>;

// A sole owner that reports an assertion before a null pointer is used.
template <class T>
class ZQSimplePtr : public std::unique_ptr<T> {
 public:
  using std::unique_ptr<T>::unique_ptr;
  ZQSimplePtr() = default;
  ZQSimplePtr(std::unique_ptr<T> owned) : std::unique_ptr<T>(std::move(owned)) {}

  T& operator*() const { return *operator->(); }
  // Dereferencing with * comes through here too, so both ways to the object run the assertion;
  // get() does not.
  T* operator->() const {
    static constexpr char kTraceSource[] = "ZQSimplePtr";
    VEK_ASSERT(this->get(), ReportedAs("p != NULL"));
    return this->get();
  }
};

}  // namespace Nimbra500
