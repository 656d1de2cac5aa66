#include "platform/base/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "support/child_process.h"
#include "support/wait.h"

namespace {

using Nimbra500::CZQProcess;
using test_support::ChildProcess;
using test_support::Fork;

TEST(ChildProcess, OutlivesItsStartingThreadTalksFreezesAndExits) {
  const auto child =
      std::async(std::launch::async, [] {
        return std::make_unique<ChildProcess>(
            "sh", std::vector<std::string>{"-c", "echo $WORD; cat; printf end; exit 3"},
            ChildProcess::Environment{{"WORD", "hello"}});
      }).get();
  EXPECT_EQ(child->ReadLine(), "hello");
  EXPECT_EQ(child->Ask("again"), "again");
  child->Freeze();
  child->CloseInput();
  EXPECT_EQ(child->ReadLine(std::chrono::milliseconds(20)), std::nullopt);
  child->Thaw();
  EXPECT_EQ(child->ReadLine(), "end");
  EXPECT_EQ(child->Wait(), 3);
  EXPECT_FALSE(child->WriteLine("too late"));
  EXPECT_THROW(ChildProcess("/no/such/program"), std::system_error);
}

// The shell that starts a run of tests may end before the run does. The group of processes that
// it leaves then has no tie to its session, and the kernel wakes any stopped ones among them with
// SIGHUP and SIGCONT. A child that a test has frozen must sleep on through that.
TEST(ChildProcess, StaysFrozenWhenTheShellThatStartedItsParentEnds) {
  constexpr int kNoOutcome = 1000;
  int outcome[2];
  ASSERT_EQ(pipe2(outcome, O_CLOEXEC), 0);
  const pid_t shell = Fork([&] {
    setpgid(0, 0);
    int frozen[2];
    if (pipe2(frozen, O_CLOEXEC) != 0) return;
    Fork([&] {
      // The runner, which outlives the shell.
      const pid_t shellId = getppid();
      close(frozen[0]);
      ChildProcess child("cat");
      std::signal(SIGHUP, SIG_IGN);
      child.Freeze();
      close(frozen[1]);
      (void)test_support::WaitUntil([&] { return getppid() != shellId; });
      child.Thaw();
      child.CloseInput();
      const int code = child.Wait().value_or(kNoOutcome);
      [[maybe_unused]] const auto written = write(outcome[1], &code, sizeof code);
    });
    close(frozen[1]);
    char ignored;
    [[maybe_unused]] const auto read = ::read(frozen[0], &ignored, 1);
  });
  close(outcome[1]);
  waitpid(shell, nullptr, 0);
  int code = kNoOutcome;
  EXPECT_EQ(read(outcome[0], &code, sizeof code), static_cast<ssize_t>(sizeof code));
  close(outcome[0]);
  EXPECT_EQ(code, 0) << "minus the signal that ended the child";
}

TEST(Process, ForceKillEndsAProcess) {
  ChildProcess child("cat");
  EXPECT_TRUE(child.IsRunning());
  EXPECT_TRUE(CZQProcess::ForceKillProcess(child.Id()));
  EXPECT_EQ(child.Wait(), -SIGKILL);
}

}  // namespace
