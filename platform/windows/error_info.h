#pragma once

#include <optional>

#include "platform/base/export.h"
#include "platform/base/string.h"
#include "platform/windows/guid.h"

// What a COM method leaves behind for its caller, beside a failure code. Each thread has its own.
struct ComErrorInfo {
  GUID guid{};                     // The interface whose method failed.
  Nimbra500::SWCharString source;  // The ProgID of the reporting class; empty if it has none.
  Nimbra500::SWCharString description;
};

// Replaces the calling thread's error information.
VEK_API void SetErrorInfo(ComErrorInfo info);

// Takes the calling thread's error information, which leaves it with none.
VEK_API std::optional<ComErrorInfo> GetErrorInfo();

// Linux has no list of COM classes, so a host names its own. The name holds for the whole process.
VEK_API void RegisterProgID(const GUID& clsid, const Nimbra500::SWCharString& progId);

// Empty for a class that has not been named.
VEK_API Nimbra500::SWCharString ProgIDFromCLSID(const GUID& clsid);
