// How long a call to a live application server takes while every central server is frozen, over
// the shortest time-out that calls can have. The session's other callers need a central server
// meanwhile, and the keep-alive falls due early in the freeze, inside one of the calls. Each
// sample freezes the central servers for 90 s.

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "platform/base/command_line.h"
#include "platform/base/logger.h"
#include "ratios.h"
#include "support/child_process.h"
#include "support/temp_registry.h"
#include "system/silent_centrals.h"

namespace {

using namespace silent_centrals;
using std::chrono::seconds;

constexpr int kSamples = 3;
constexpr seconds kFreeze(90);
constexpr seconds kKeepAliveDue(2);

// After which the session is taken for lost.
constexpr auto kHopeless = 10 * kTimeout;

// One sample, in a fresh process, so that each begins with the session at its first central server
// and nothing marked.
double LongestLiveCallOverTimeout() {
  SilentCentrals scene;
  scene.StartCalling(2);
  if (!scene.AwaitAnswers(Clock::now(), kHopeless)) throw std::runtime_error("no call is answered");

  scene.Mark();
  scene.first.Freeze();
  scene.second.Freeze();
  std::this_thread::sleep_for(kKeepAliveDue);
  scene.MakeKeepAliveDue();
  std::this_thread::sleep_for(kFreeze - kKeepAliveDue);
  const Clock::time_point thawed = Clock::now();
  scene.first.Thaw();
  scene.second.Thaw();
  if (!scene.AwaitAnswers(thawed, kHopeless)) throw std::runtime_error("no answer after thawing");

  const CallRecord record = scene.Record(Role::kApplication);
  const std::chrono::duration<double> longest = record.longest;
  std::cerr << "The longest call to an application server took " << longest.count() << " s ("
            << record.slowest << "), the longest to a central server "
            << std::chrono::duration<double>(scene.Record(Role::kCentral).longest).count() << " s"
            << std::endl;
  return longest / kTimeout;
}

// The median of samples taken each by a copy of this program.
double MedianOfSamples(const std::vector<std::string>& arguments) {
  std::vector<double> ratios;
  for (int sample = 0; sample < kSamples; ++sample) {
    test_support::ChildProcess copy(test_support::BuiltProgram("no_central_bench"), arguments);
    const auto line = copy.ReadLine(kHopeless);
    if (!line || copy.Wait(kHopeless) != 0) throw std::runtime_error("a sample failed");
    ratios.push_back(std::stod(*line));
  }
  std::ranges::sort(ratios);
  return ratios[ratios.size() / 2];
}

}  // namespace

// With "-trace file", the library traces what it does. With "-sample", the program takes one
// sample and writes its ratio alone.
int main(int argc, char** argv) {
  const Nimbra500::CParamLineArgs args(argc, argv);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (args.Lookup(u"sample")) {
    Nimbra500::SLogger::Initialize(args);
    const test_support::TempRegistry registry;
    std::cout << LongestLiveCallOverTimeout() << std::endl;
    return 0;
  }
  arguments.emplace_back("-sample");
  bench::PrintFigure("no-central/timeout", MedianOfSamples(arguments));
}
