/*
 * Splits a test run in two: unmarked tests run in this process, then each marked one runs in a
 * fresh child of the same executable. OwnProcess objects collect patterns before main, and
 * RunAllTestsApart compares them with the tests that GoogleTest's flags select. The marked names
 * are added to the negative part of the filter for the run here, and each child gets a filter of
 * one name. The exit code joins both halves.
 */
#include "support/own_process.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace test_support {
namespace {

// A local static is built at first use, so OwnProcess objects in other source files can add to it
// whatever order namespace-scope objects are built in.
std::vector<std::string>& Marks() {
  static std::vector<std::string> marks;
  return marks;
}

// Glob matching as --gtest_filter does it: '*' stands for any text, '?' for one character.
bool Matches(std::string_view pattern, std::string_view name) {
  if (pattern.empty()) return name.empty();
  if (pattern.front() == '*') {
    // Tries every length for the star, from nothing to the whole name, so "A.*" matches "A." as
    // well as "A.b".
    for (std::size_t skipped = 0; skipped <= name.size(); ++skipped) {
      if (Matches(pattern.substr(1), name.substr(skipped))) return true;
    }
    return false;
  }
  return !name.empty() && (pattern.front() == '?' || pattern.front() == name.front()) &&
         Matches(pattern.substr(1), name.substr(1));
}

// `patterns` are separated by ':'.
bool MatchesAny(std::string_view patterns, std::string_view name) {
  while (true) {
    const std::size_t end = patterns.find(':');
    // For the last pattern `end` is npos, and substr then takes all that is left.
    if (Matches(patterns.substr(0, end), name)) return true;
    if (end == std::string_view::npos) return false;
    patterns.remove_prefix(end + 1);
  }
}

// A GoogleTest filter split at its first '-': "A.*-A.b" selects by "A.*" and rejects by "A.b".
// With nothing before the '-', as in "-A.b", the positive part becomes "*".
struct Filter {
  explicit Filter(const std::string& flag) {
    const std::size_t minus = flag.find('-');
    positive = flag.substr(0, minus);
    if (minus != std::string::npos) negative = flag.substr(minus + 1);
    if (positive.empty()) positive = "*";
  }

  bool Selects(const std::string& name) const {
    return MatchesAny(positive, name) && (negative.empty() || !MatchesAny(negative, name));
  }

  std::string Without(const std::vector<std::string>& names) const {
    std::string flag = positive + "-" + negative;
    // The ':' is left out only right after the '-'. From "*", the names A.b and C.d give
    // "*-A.b:C.d"; from "*-X.*", A.b gives "*-X.*:A.b".
    for (const std::string& name : names) flag += (flag.ends_with('-') ? "" : ":") + name;
    return flag;
  }

  std::string positive;
  std::string negative;
};

bool IsDisabled(const testing::TestInfo& test) {
  return std::string_view(test.test_suite_name()).starts_with("DISABLED_") ||
         std::string_view(test.name()).starts_with("DISABLED_");
}

// The full names of the marked tests that the flags select, and whether they select others too.
std::vector<std::string> MarkedAmongOthers() {
  // When tests are only listed, or the run is sharded, nothing is set apart and GoogleTest handles
  // the run by itself.
  if (GTEST_FLAG_GET(list_tests) || std::getenv("GTEST_TOTAL_SHARDS")) return {};
  const Filter filter(GTEST_FLAG_GET(filter));
  const testing::UnitTest& run = *testing::UnitTest::GetInstance();
  std::vector<std::string> marked;
  int selected = 0;
  for (int i = 0; i < run.total_test_suite_count(); ++i) {
    const testing::TestSuite& suite = *run.GetTestSuite(i);
    for (int j = 0; j < suite.total_test_count(); ++j) {
      const testing::TestInfo& test = *suite.GetTestInfo(j);
      const std::string name = std::string(test.test_suite_name()) + "." + test.name();
      if (!filter.Selects(name) || (IsDisabled(test) && !GTEST_FLAG_GET(also_run_disabled_tests)))
        continue;
      ++selected;
      const bool isMarked = std::ranges::any_of(
          Marks(), [&](const std::string& patterns) { return MatchesAny(patterns, name); });
      if (isMarked) marked.push_back(name);
    }
  }
  // A test selected alone runs in place. This also ends the recursion: a child, whose filter names
  // one test, starts no child of its own.
  return selected > 1 ? marked : std::vector<std::string>();
}

// The child's exit code, or minus the signal that ended it.
int RunAlone(const char* program, const std::string& name) {
  std::vector<std::string> arguments = {program, "--gtest_filter=" + name,
                                        "--gtest_color=" + GTEST_FLAG_GET(color)};
  if (GTEST_FLAG_GET(also_run_disabled_tests)) {
    arguments.emplace_back("--gtest_also_run_disabled_tests");
  }
  std::vector<char*> argv;
  // These pointers lead into the strings of `arguments`, which must not change or go away before
  // the spawn.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  pid_t child = 0;
  if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) {
    // A child that could not be started counts as a failed test, since any code but 0 does.
    return 127;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // An exit code of 1 gives 1, and an end by signal 11 gives -11, so the sign tells the caller
  // which it was.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

}  // namespace

OwnProcess::OwnProcess(const char* patterns) { Marks().emplace_back(patterns); }

int RunAllTestsApart(const char* program) {
  const std::vector<std::string> apart = MarkedAmongOthers();
  if (apart.empty()) return RUN_ALL_TESTS();

  // The marked names must be gathered before this, as the new filter no longer selects them.
  GTEST_FLAG_SET(filter, Filter(GTEST_FLAG_GET(filter)).Without(apart));
  const int here = RUN_ALL_TESTS();

  std::vector<std::string> failed;
  for (const std::string& name : apart) {
    std::cout << "[ RUN      ] " << name << " (in a process of its own)" << std::endl;
    const int code = RunAlone(program, name);
    if (code != 0) {
      const std::string cause = code < 0 ? " (signal " : " (exit code ";
      failed.push_back(name + cause + std::to_string(std::abs(code)) + ")");
    }
    std::cout << (code == 0 ? "[       OK ] " : "[  FAILED  ] ") << name << std::endl;
  }
  std::cout << "[==========] " << apart.size() << " tests ran in processes of their own, "
            << failed.size() << " failed." << std::endl;
  for (const std::string& name : failed) std::cout << "[  FAILED  ] " << name << std::endl;
  return here == 0 && failed.empty() ? 0 : 1;
}

}  // namespace test_support
