#pragma once

#include "veklibhelper/wireob.h"

namespace Veklibhelper500 {

// Whether the server object `incoming` is at least as new as `baseline`, in its own version and in
// that of every edge that both have. False also if a version that is needed is missing, or either
// full edge array of the baseline. Without a baseline any version will do.
bool VersionCheck(const CWireObject* baseline, const CWireObject* incoming);

}  // namespace Veklibhelper500
