#pragma once

#include <mutex>

#include "platform/base/export.h"

namespace Nimbra500 {

// A lock that its holder may take again; take it with std::lock_guard. It can be taken through a
// const object, and a static one can be used before and after the life of any other static.
class VEK_API CS_Wrapper {
 public:
  constexpr CS_Wrapper() = default;

  void lock() const { m_mutex.lock(); }
  void unlock() const { m_mutex.unlock(); }

 private:
  mutable std::recursive_mutex m_mutex;
};

}  // namespace Nimbra500
