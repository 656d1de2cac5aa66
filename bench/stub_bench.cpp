// Calls between two processes: our stubs and skeletons against those of omniidl's C++ back end.

#include <benchmark/benchmark.h>

#include "ratios.h"
#include "support/child_process.h"

namespace {

using test_support::BuiltProgram;
using test_support::ChildProcess;

// One iteration has the client make `calls` calls, which hides the cost of telling it to.
void Calls(benchmark::State& state, const char* program, const std::string& scenario, int calls) {
  ChildProcess server(BuiltProgram(program));
  ChildProcess client(BuiltProgram(program));
  const std::string command = "call " + scenario + " " + server.Ask("serve " + scenario).value() +
                              " " + std::to_string(calls);
  client.Ask(command);
  for (auto _ : state) {
    if (client.Ask(command) != "ok") return state.SkipWithError("a call failed");
  }
}

BENCHMARK_CAPTURE(Calls, our_small, "idl_our_peer", "small", 1000)->UseRealTime();
BENCHMARK_CAPTURE(Calls, stock_small, "idl_stock_peer", "small", 1000)->UseRealTime();
BENCHMARK_CAPTURE(Calls, our_batch, "idl_our_peer", "batch", 20)->UseRealTime();
BENCHMARK_CAPTURE(Calls, stock_batch, "idl_stock_peer", "batch", 20)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const auto measured = bench::Measurements::Take(argc, argv);
  const auto ratio = [&](const std::string& scenario) {
    return measured.Seconds("Calls/our_" + scenario) / measured.Seconds("Calls/stock_" + scenario);
  };
  bench::PrintRatio("stub-call/omniorb", ratio("small"));
  bench::PrintRatio("batch-read/omniorb", ratio("batch"));
}
