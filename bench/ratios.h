#pragma once

#include <sched.h>

#include <functional>
#include <string>
#include <vector>

namespace bench {

// Processor time suits work that never waits, since other programs' load hardly changes it.
enum class Clock { kWall, kProcessor };

// One side of a ratio: runs its work `iterations` times and returns the seconds that took.
using Turn = std::function<double(int iterations)>;

// A turn of `work`, timed whole on `clock`.
Turn Timed(std::function<void()> work, Clock clock = Clock::kWall);

// A turn of `work`, with `prepare` run before each iteration outside the time.
Turn Timed(std::function<void()> prepare, std::function<void()> work, Clock clock = Clock::kWall);

// How the two sides of a ratio take turns. With `iterations` left at 0, each side runs as many
// iterations in a turn as fill `turnSeconds`; the count is found once, before the first round.
//
// On a shared machine some processors run a thread far slower than others, for as long as it stays
// there. With `acrossProcessors`, the calling thread moves to the next processor that it may use
// before each round, so that the median does not depend on where the program happened to start.
// It suits work that stays in the calling thread.
struct Plan {
  int rounds = 31;
  double turnSeconds = 0.02;
  int iterations = 0;
  bool acrossProcessors = false;
};

// A plan for work that stays in the calling thread: three rounds on each processor, or more.
Plan AcrossProcessors(double turnSeconds = Plan{}.turnSeconds);

// The processors that the calling thread may run on; none if the system does not say.
std::vector<int> AllowedProcessors();

// Holds the calling thread to one processor while it lives, and then gives it back those that it
// had. A process started meanwhile inherits that, and so does every thread that it starts.
class OnProcessor {
 public:
  explicit OnProcessor(int processor);
  OnProcessor(const OnProcessor&) = delete;
  OnProcessor& operator=(const OnProcessor&) = delete;
  ~OnProcessor();

 private:
  cpu_set_t m_before{};
};

// The ratio of one iteration of a side over one of another, measured in rounds: in each, both sides
// take a turn, the one that leads alternating, and the round gives the ratio of the two. A change
// in the machine's speed thus falls on both sides of a round, and the median of the rounds counts.
class Ratio {
 public:
  // `scale` multiplies every round's ratio, e.g. to compare items where the sides do unequal
  // numbers of them in an iteration.
  Ratio(const Turn& numerator, const Turn& denominator, const Plan& plan = {}, double scale = 1);

  double Median() const;

  // Adds the rounds of `other`, e.g. of the same sides in fresh processes.
  void Add(const Ratio& other);

  // Writes "<name> <median>" to standard output, and the spread of the rounds and the median
  // time of an iteration of each side to standard error.
  void Print(const std::string& name) const;

 private:
  std::vector<double> m_ratios;                                  // sorted
  std::vector<double> m_numeratorSeconds, m_denominatorSeconds;  // of an iteration, by round
};

// Writes the line "<name> <value>" to standard output, for a figure that is not the ratio of two
// sides taking turns.
void PrintFigure(const std::string& name, double value);

}  // namespace bench
