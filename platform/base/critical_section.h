#pragma once

#include <mutex>

#include "platform/base/export.h"
#include "platform/base/mutex.h"

namespace Nimbra500 {

// A lock that its holder may take again; take it with std::lock_guard. It can be taken through a
// const object, and a static one can be used before and after the life of any other static. The
// analysis knows no re-entrant lock: it sees each hold, and blames a second one in the same body.
class VEK_API VEK_CAPABILITY("mutex") CS_Wrapper {
 public:
  using is_analysed = void;

  constexpr CS_Wrapper() = default;

  void lock() const VEK_ACQUIRE() { m_mutex.lock(); }
  void unlock() const VEK_RELEASE() { m_mutex.unlock(); }

  // As Mutex::AssertHeld: for a lambda that runs under the lock. It checks nothing.
  void AssertHeld() const VEK_ASSERT_CAPABILITY(this) {}

 private:
  mutable std::recursive_mutex m_mutex;
};

}  // namespace Nimbra500
