#include "harness.h"

#include <cstdint>
#include <cstdlib>
#include <iostream>

#include "platform/base/log_sink.h"
#include "veklibhelper/wireob.h"

using namespace Nimbra500;
using Veklibhelper500::CWireObject;

namespace {

constexpr std::uint64_t kInputsPerDictionary = 10'000;

// Reports quote their input, so they are put together like any others, and only then dropped.
class DiscardingSink : public LogSink {
  void Write(const LogRecord&) override {}
};

}  // namespace

void fuzz::Require(bool holds, const char* rule) {
  if (holds) return;
  std::cerr << "Broken rule: " << rule << '\n';
  std::abort();
}

void fuzz::RequireSame(std::string_view actual, std::string_view expected, const char* rule) {
  if (actual != expected) std::cerr << "Expected: " << expected << "\nActual:   " << actual << '\n';
  Require(actual == expected, rule);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetLogSink(std::make_shared<DiscardingSink>());
  SetTraceThreshold(kTraceEverything);
  CWireObject::InitializeStaticPropertyMap();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Run({reinterpret_cast<const char*>(data), size});

  // The dictionary keeps every name that it is shown, which would fill memory in a long run.
  static std::uint64_t inputs = 0;
  if (++inputs % kInputsPerDictionary == 0) {
    CWireObject::TerminateStaticPropertyMap();
    CWireObject::InitializeStaticPropertyMap();
  }
  return 0;
}
