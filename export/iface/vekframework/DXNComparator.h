#pragma once

#include "platform/base/export.h"
#include "platform/base/string.h"

namespace Veklibhelper500 {

// Orders the names of central servers by port, then by host in any case. A name without a port has
// the default one, so "Host" and "HOST:6400" are one key. A malformed port comes before all others.
VEK_API int DXNComparator(const Nimbra500::SWCharString& left,
                          const Nimbra500::SWCharString& right);

}  // namespace Veklibhelper500
