// Calls between two processes: our stubs and skeletons against those of omniidl's C++ back end.

#include <optional>
#include <stdexcept>
#include <string>

#include "ratios.h"
#include "support/child_process.h"

namespace {

using test_support::BuiltProgram;
using test_support::ChildProcess;

// A server and a client of `program`. One iteration has the client make `calls` calls, which hides
// the cost of telling it to.
class Calls {
 public:
  Calls(const char* program, const std::string& scenario, int calls)
      : m_server(BuiltProgram(program)),
        m_client(BuiltProgram(program)),
        m_command("call " + scenario + " " + m_server.Ask("serve " + scenario).value() + " " +
                  std::to_string(calls)) {}

  bench::Turn Turn() {
    return bench::Timed([this] {
      if (m_client.Ask(m_command) != "ok") throw std::runtime_error("a call failed");
    });
  }

 private:
  ChildProcess m_server, m_client;
  std::string m_command;
};

// Our calls over omniORB's, for one scenario. Where the scheduler puts a process changes its calls
// for as long as it lives, so the rounds are spread over several sets of processes.
void CompareCalls(const char* name, const std::string& scenario, int calls) {
  constexpr int kProcessSets = 5;
  std::optional<bench::Ratio> ratio;
  for (int set = 0; set < kProcessSets; ++set) {
    Calls ours("idl_our_peer", scenario, calls);
    Calls stock("idl_stock_peer", scenario, calls);
    const bench::Ratio measured(ours.Turn(), stock.Turn(), {.rounds = 41});
    if (ratio) {
      ratio->Add(measured);
    } else {
      ratio.emplace(measured);
    }
  }
  ratio->Print(name);
}

}  // namespace

int main() {
  CompareCalls("stub-call/omniorb", "small", 200);
  CompareCalls("batch-read/omniorb", "batch", 4);
}
