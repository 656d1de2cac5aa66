#pragma once

#include <map>
#include <string>

namespace bench {

// The results of this program's benchmarks. Each runs several times, interleaved at random with the
// others, so that a drift in the machine's speed falls on both sides of a ratio.
class Measurements {
 public:
  // Processor time suits work that never waits, since other programs' load hardly changes it.
  enum class Clock { kWall, kProcessor };

  // Runs every registered benchmark and shows the figures on standard error.
  static Measurements Take(int argc, char** argv, Clock clock = Clock::kWall);

  // The median time of one iteration of the benchmark that was registered as `name`, followed
  // by "/<argument>" if it has one. Throws if that benchmark failed or did not run.
  double Seconds(const std::string& name) const;

 private:
  std::map<std::string, double> m_seconds;
};

// Writes the line "<name> <ratio>" to standard output.
void PrintRatio(const std::string& name, double ratio);

}  // namespace bench
