#pragma once

#include "platform/base/string.h"

namespace Veklibhelper500 {

// `uri` as a trace may show it. Whoever knows a session's id can act as its user, so the value of
// that component is replaced by "***".
Nimbra500::SWCharString MaskSessionId(const Nimbra500::SWCharString& uri);

}  // namespace Veklibhelper500
