#pragma once

// A server's trace level is the parameter "LogLevel" of the standard service "QuelmService":
// "None", "Low", "Medium" or "High" (see `Quelm400::LogLevel`), or "Unspecified", which leaves
// tracing as the host has set it up. Any other text means "Low".

#include "platform/base/export.h"
#include "platform/base/string.h"

namespace Veklibhelper500 {

class ZQConfigActualBuilder;
class ZQConfigSource;

// Applies the desired level, else the last good one, else "Low", and records it in `builder`. The
// configuration-driven factory calls this with itself. If it has no edge to the service, that is
// reported as an assertion, nothing changes, and the result is false.
VEK_API bool configureQuelm(ZQConfigSource& factory, ZQConfigActualBuilder& builder);

// Appends the trace device's activation settings as a configuration script. Always true.
VEK_API bool getINIScriptFromCurrentTraceLevel(Nimbra500::SWCharString& script);

}  // namespace Veklibhelper500
