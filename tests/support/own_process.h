#pragma once

// Some tests set up what the broker fixes for the rest of a process at its first use of the network
// (transports, acceptors, the thread model, SSL), or check what a first set-up leaves unset. Marked
// here, such a test runs in a child process of its own when the program runs it among others; run
// alone, as CTest runs each test, it runs in place.

namespace test_support {

// Marks the tests whose full names match `patterns`, written as those of --gtest_filter
// ("Suite.*:Other.Name"). Made at namespace scope, before main runs.
class OwnProcess {
 public:
  explicit OwnProcess(const char* patterns);
};

// Runs the tests that the flags select, each marked one in a child process of `program` when the
// run holds others. Gives the exit code: 0 only when every test passed.
int RunAllTestsApart(const char* program);

}  // namespace test_support
