#pragma once

#include <stdexcept>

#include "platform/base/export.h"

namespace Uvo1001206 {

class VEK_API JTCException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  ~JTCException() override;

  const char* getMessage() const { return what(); }
};

// The system refused a thread or a storage key.
class VEK_API JTCSystemCallException : public JTCException {
 public:
  using JTCException::JTCException;
};

// A thread was started twice, or a group was destroyed while in use or used once destroyed.
class VEK_API JTCIllegalThreadStateException : public JTCException {
 public:
  using JTCException::JTCException;
};

// A wait was cut short, which its caller takes for a wake-up. Signals do not cut short the waits of
// this layer, so they never raise it themselves.
class VEK_API JTCInterruptedException : public JTCException {
 public:
  using JTCException::JTCException;
};

}  // namespace Uvo1001206
