#pragma once

#include "platform/base/export.h"
#include "platform/base/string.h"

namespace Nimbra500 {

// The process's environment variables. These operations exclude one another, but not the C
// library's own: set variables before other threads start.
struct VEK_API SEnv {
  // Empty when unset.
  static SWCharString GetEnv(WideText name);

  // Takes "NAME=value"; an empty value removes the variable. False when there is no name or no "=".
  static bool PutEnv(WideText assignment);
};

}  // namespace Nimbra500
