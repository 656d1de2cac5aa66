/*
 * Times two pieces of work against each other and reduces the rounds to a median ratio. A Turn
 * made by Timed runs its work a given number of times and returns the seconds spent; the Ratio
 * constructor first settles an iteration count for each side, then runs both sides once per round,
 * optionally moving the thread between processors. The ratios are kept sorted, which Median and
 * Print rely on to pick ranks by index. Affinity changes apply to the calling thread and are
 * undone when their holder is destroyed.
 */
#include "ratios.h"

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace bench {
namespace {

double Now(Clock clock) {
  if (clock == Clock::kWall) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  // This clock counts only the calling thread's processor time, so sleeping, blocking and work
  // done in other threads add nothing to a turn.
  timespec time{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

// The number of iterations that fill a turn of `seconds`; finding it also warms the side up.
int IterationsFor(const Turn& turn, double seconds) {
  constexpr int kMost = 1 << 24;
  int iterations = 1;
  // Quadrupling ends once a turn fills a quarter of the target. With a target of 0.02 s and 3 ms
  // an iteration, 1 takes 3 ms and 4 take 12 ms, which gives ceil(4 * 0.02 / 0.012) = 7.
  double took = turn(iterations);
  while (took < seconds / 4 && iterations < kMost) took = turn(iterations *= 4);
  // The floor of 1e-9 avoids dividing by zero when the clock did not advance, and clamping comes
  // before the cast because the quotient can exceed an int.
  const double wanted = std::ceil(iterations * seconds / std::max(took, 1e-9));
  return static_cast<int>(std::clamp(wanted, 1.0, static_cast<double>(kMost)));
}

// Moves the calling thread from one processor to the next of those that it was allowed at first,
// and back to all of them at the end.
class ProcessorTour {
 public:
  explicit ProcessorTour(bool enabled) {
    if (enabled) m_processors = AllowedProcessors();
  }

  void MoveOn() {
    if (m_processors.empty()) return;
    // The old hold ends before the new one starts, so each OnProcessor saves the thread's full set
    // of processors and not the single one of the previous round.
    m_current.reset();
    m_current.emplace(m_processors[m_next++ % m_processors.size()]);
  }

 private:
  std::vector<int> m_processors;
  std::size_t m_next = 0;
  std::optional<OnProcessor> m_current;
};

// Takes a copy, so sorting leaves the caller's order by round alone. The values must not be empty;
// of an even count, the upper of the two middle ones is returned.
double MedianOf(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

std::string Duration(double seconds) {
  std::ostringstream text;
  text << std::setprecision(3);
  if (seconds >= 1e-3) {
    text << seconds * 1e3 << " ms";
  } else if (seconds >= 1e-6) {
    text << seconds * 1e6 << " us";
  } else {
    text << seconds * 1e9 << " ns";
  }
  return text.str();
}

}  // namespace

Turn Timed(std::function<void()> work, Clock clock) {
  return [work = std::move(work), clock](int iterations) {
    const double start = Now(clock);
    for (int i = 0; i < iterations; ++i) work();
    return Now(clock) - start;
  };
}

Turn Timed(std::function<void()> prepare, std::function<void()> work, Clock clock) {
  return [prepare = std::move(prepare), work = std::move(work), clock](int iterations) {
    double seconds = 0;
    for (int i = 0; i < iterations; ++i) {
      prepare();
      // The clock is read around each iteration, which keeps `prepare` out of the sum.
      const double start = Now(clock);
      work();
      seconds += Now(clock) - start;
    }
    return seconds;
  };
}

std::vector<int> AllowedProcessors() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return {};
  std::vector<int> processors;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) processors.push_back(cpu);
  }
  return processors;
}

OnProcessor::OnProcessor(int processor) {
  cpu_set_t only;
  CPU_ZERO(&only);
  CPU_SET(processor, &only);
  // The old set is read before the new one is applied. If either call fails, the constructor
  // throws with the affinity unchanged, and no destructor runs.
  if (sched_getaffinity(0, sizeof m_before, &m_before) != 0 ||
      sched_setaffinity(0, sizeof only, &only) != 0) {
    throw std::system_error(errno, std::generic_category(), "processor affinity");
  }
}

OnProcessor::~OnProcessor() { sched_setaffinity(0, sizeof m_before, &m_before); }

Plan AcrossProcessors(double turnSeconds) {
  cpu_set_t allowed;
  // If the set cannot be read, one processor is assumed. With 8 processors the default of 31
  // rounds exceeds 24 and stands; with 16 there are 48.
  const int processors =
      sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
  return {.rounds = std::max(3 * processors, Plan{}.rounds),
          .turnSeconds = turnSeconds,
          .acrossProcessors = true};
}

Ratio::Ratio(const Turn& numerator, const Turn& denominator, const Plan& plan, double scale) {
  if (plan.rounds < 1) throw std::invalid_argument("a ratio needs a round at least");
  const auto iterations = [&](const Turn& turn) {
    return plan.iterations > 0 ? plan.iterations : IterationsFor(turn, plan.turnSeconds);
  };
  const int numeratorIterations = iterations(numerator);
  const int denominatorIterations = iterations(denominator);

  ProcessorTour tour(plan.acrossProcessors);
  for (int round = 0; round < plan.rounds; ++round) {
    tour.MoveOn();
    double over = 0, under = 0;
    if (round % 2 == 0) {
      over = numerator(numeratorIterations);
      under = denominator(denominatorIterations);
    } else {
      under = denominator(denominatorIterations);
      over = numerator(numeratorIterations);
    }
    m_numeratorSeconds.push_back(over / numeratorIterations);
    m_denominatorSeconds.push_back(under / denominatorIterations);
    // With a scale of 0.02, for 100 items against 5000, sides of 1 ms and 50 ms an iteration give
    // 0.02 * 50 = 1, meaning equal cost per item.
    m_ratios.push_back(scale * m_numeratorSeconds.back() / m_denominatorSeconds.back());
  }
  std::ranges::sort(m_ratios);
}

void Ratio::Add(const Ratio& other) {
  const auto append = [](std::vector<double>& to, const std::vector<double>& from) {
    to.insert(to.end(), from.begin(), from.end());
  };
  append(m_ratios, other.m_ratios);
  append(m_numeratorSeconds, other.m_numeratorSeconds);
  append(m_denominatorSeconds, other.m_denominatorSeconds);
  // Appending breaks the order, so it is restored here. The seconds stay unsorted, since MedianOf
  // sorts its own copy.
  std::ranges::sort(m_ratios);
}

double Ratio::Median() const { return m_ratios[m_ratios.size() / 2]; }

void Ratio::Print(const std::string& name) const {
  // With 31 rounds the quartiles are at indexes 7 and 23, and the median is at 15.
  const std::size_t count = m_ratios.size();
  std::cerr << std::fixed << std::setprecision(2) << name << ": median " << Median()
            << ", quartiles " << m_ratios[count / 4] << "-" << m_ratios[count * 3 / 4] << ", range "
            << m_ratios.front() << "-" << m_ratios.back() << " over " << count
            << " rounds; an iteration takes " << Duration(MedianOf(m_numeratorSeconds)) << " over "
            << Duration(MedianOf(m_denominatorSeconds)) << std::endl;
  PrintFigure(name, Median());
}

void PrintFigure(const std::string& name, double value) {
  std::cout << name << ' ' << std::fixed << std::setprecision(2) << value << std::endl;
}

}  // namespace bench
