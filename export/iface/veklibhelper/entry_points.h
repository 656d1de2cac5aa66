#pragma once

// The logger, traces and assertions, with C linkage.

#include <cstdint>

#include "platform/base/export.h"

extern "C" {

// Call the one before the others and the other after them, once each.
VEK_API void EXTERN_C_NIMBRAHELPER_Initialize(int argc, char** argv);
VEK_API bool EXTERN_C_NIMBRAHELPER_Terminate();

VEK_API bool EXTERN_C_NIMBRAHELPER_ShouldAssert();
VEK_API void EXTERN_C_NIMBRAHELPER_Assert(const char* file, int line, const char* expression,
                                          const char* message);

// `Trace` writes without asking `ShouldTrace`.
VEK_API bool EXTERN_C_NIMBRAHELPER_ShouldTrace(int level, const char* file);
VEK_API void EXTERN_C_NIMBRAHELPER_Trace(const char* file, int line, int level,
                                         const char* message);

// Returns 1: loading and unloading the library need no work. The loader does not call it.
VEK_API int DllMain(void* module, std::uint32_t reason, void* reserved);
}
