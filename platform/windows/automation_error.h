#pragma once

#include <stdexcept>

#include "platform/base/export.h"
#include "platform/windows/hresult.h"

// A failed operation on an automation value, where there is no result to report it in.
class VEK_API AutomationError : public std::runtime_error {
 public:
  explicit AutomationError(HRESULT code) : std::runtime_error("automation error"), m_code(code) {}

  HRESULT Error() const { return m_code; }

 private:
  HRESULT m_code;
};
