#include "veklibhelper/entry_points.h"

#include "platform/base/command_line.h"
#include "platform/base/logger.h"
#include "platform/base/resources.h"
#include "platform/base/trace.h"

using namespace Nimbra500;

void EXTERN_C_NIMBRAHELPER_Initialize(int argc, char** argv) {
  SLogger::Initialize(CParamLineArgs(argc, argv));
  SResManager::Initialize();
}

bool EXTERN_C_NIMBRAHELPER_Terminate() {
  SLogger::Terminate();
  return SResManager::Terminate();
}

bool EXTERN_C_NIMBRAHELPER_ShouldAssert() { return ShouldAssert(); }

void EXTERN_C_NIMBRAHELPER_Assert(const char* file, int line, const char* expression,
                                  const char* message) {
  SAssert(file, line, expression, message);
}

bool EXTERN_C_NIMBRAHELPER_ShouldTrace(int level, const char*) { return ShouldTrace(level); }

void EXTERN_C_NIMBRAHELPER_Trace(const char* file, int line, int level, const char* message) {
  STraceMsg(level, file, line, {ToSWCharString(message)});
}

int DllMain(void*, std::uint32_t, void*) { return 1; }
