#include "ratios.h"

#include <benchmark/benchmark.h>

#include <iomanip>
#include <iostream>
#include <stdexcept>
#include <vector>

namespace bench {
namespace {

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  MedianReporter(std::map<std::string, double>& seconds, Measurements::Clock clock)
      : ConsoleReporter(OO_None), m_seconds(seconds), m_clock(clock) {
    SetOutputStream(&std::cerr);
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) {
        ConsoleReporter::ReportRuns({run});
      } else if (run.aggregate_name == "median") {
        ConsoleReporter::ReportRuns({run});
        const double time = m_clock == Measurements::Clock::kWall ? run.GetAdjustedRealTime()
                                                                  : run.GetAdjustedCPUTime();
        m_seconds[NameOf(run)] = time / benchmark::GetTimeUnitMultiplier(run.time_unit);
      }
    }
  }

 private:
  static std::string NameOf(const Run& run) {
    const benchmark::BenchmarkName& name = run.run_name;
    return name.args.empty() ? name.function_name : name.function_name + "/" + name.args;
  }

  std::map<std::string, double>& m_seconds;
  Measurements::Clock m_clock;
};

}  // namespace

Measurements Measurements::Take(int argc, char** argv, Clock clock) {
  std::string defaults[] = {"--benchmark_repetitions=15", "--benchmark_min_time=0.1",
                            "--benchmark_enable_random_interleaving=true"};
  std::vector<char*> arguments{argv[0]};
  for (std::string& option : defaults) arguments.push_back(option.data());
  arguments.insert(arguments.end(), argv + 1, argv + argc);
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());

  Measurements measurements;
  MedianReporter reporter(measurements.m_seconds, clock);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return measurements;
}

double Measurements::Seconds(const std::string& name) const {
  const auto found = m_seconds.find(name);
  if (found == m_seconds.end()) throw std::runtime_error("no measurement of " + name);
  return found->second;
}

void PrintRatio(const std::string& name, double ratio) {
  std::cout << name << ' ' << std::fixed << std::setprecision(2) << ratio << std::endl;
}

}  // namespace bench
