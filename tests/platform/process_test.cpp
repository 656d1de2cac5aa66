#include "platform/base/process.h"

#include <gtest/gtest.h>

#include <csignal>

#include "support/child_process.h"

namespace {

using Nimbra500::CZQProcess;
using test_support::ChildProcess;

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

TEST(Process, ForceKillEndsAProcess) {
  ChildProcess child("cat");
  EXPECT_TRUE(child.IsRunning());
  EXPECT_TRUE(CZQProcess::ForceKillProcess(child.Id()));
  EXPECT_EQ(child.Wait(), -SIGKILL);
}

}  // namespace
