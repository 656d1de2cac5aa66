#pragma once

// For tests that link the room `core`.

#include <functional>
#include <string>

#include "platform/base/format.h"
#include "platform/base/string_helper.h"
#include "vekframework/VEKFrameworkException.h"

namespace test_support {

// "code resource text (parameter|...)" of the VEKFrameworkException that `work` throws.
inline std::string FailureOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const Veklibhelper500::VEKFrameworkException& failure) {
    return Nimbra500::FormatText("%1 %2 %3 (%4)", failure.errCode(), failure.getResId(),
                                 failure.details(),
                                 Nimbra500::JoinStrings(failure.getSubstParam(), u"|"))
        .c_str();
  }
  return "no failure";
}

}  // namespace test_support
