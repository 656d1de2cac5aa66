// Calls between two processes: our stubs and skeletons against those of omniidl's C++ back end.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ratios.h"
#include "support/child_process.h"

namespace {

using test_support::BuiltProgram;
using test_support::ChildProcess;

// The processors of a server and its client. A pair on one processor answers a call sooner than a
// pair on two, and left to itself a process keeps the place that the scheduler first gave it.
struct Placement {
  int server;
  int client;
};

std::unique_ptr<ChildProcess> StartOn(int processor, const char* program) {
  const bench::OnProcessor held(processor);
  return std::make_unique<ChildProcess>(BuiltProgram(program));
}

// A server and a client of `program`. One iteration has the client make `calls` calls, which hides
// the cost of telling it to.
class Calls {
 public:
  Calls(const char* program, const std::string& scenario, int calls, Placement placement)
      : m_server(StartOn(placement.server, program)),
        m_client(StartOn(placement.client, program)),
        m_command("call " + scenario + " " + m_server->Ask("serve " + scenario).value() + " " +
                  std::to_string(calls)) {}

  bench::Turn Turn() {
    return bench::Timed([this] {
      if (m_client->Ask(m_command) != "ok") throw std::runtime_error("a call failed");
    });
  }

 private:
  std::unique_ptr<ChildProcess> m_server, m_client;
  std::string m_command;
};

// The placement of each set of processes: as many with server and client on one processor as on
// two, on processors in turn.
std::vector<Placement> Placements(int sets) {
  const std::vector<int> processors = bench::AllowedProcessors();
  if (processors.empty()) throw std::runtime_error("the processors to run on are not known");
  const auto at = [&](int index) { return processors[index % processors.size()]; };
  std::vector<Placement> placements;
  for (int set = 0; set < sets; ++set) {
    placements.push_back({at(set), set % 2 == 0 ? at(set) : at(set + 1)});
  }
  return placements;
}

// Our calls over omniORB's, for one scenario. Both sides of a set of processes run in the same
// placement, so that where the scheduler happened to put one side does not decide the set's rounds.
void CompareCalls(const char* name, const std::string& scenario, int calls) {
  constexpr int kProcessSets = 6;
  std::optional<bench::Ratio> ratio;
  for (const Placement& placement : Placements(kProcessSets)) {
    Calls ours("idl_our_peer", scenario, calls, placement);
    Calls stock("idl_stock_peer", scenario, calls, placement);
    const bench::Ratio measured(ours.Turn(), stock.Turn(), {.rounds = 34});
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
