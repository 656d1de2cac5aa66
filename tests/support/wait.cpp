#include "support/wait.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace test_support {

bool WaitUntil(const std::function<bool()>& holds, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!holds()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

int ThreadId() { return static_cast<int>(gettid()); }

namespace {

bool SleepsOnFutex(int threadId) {
  const std::string task = "/proc/self/task/" + std::to_string(threadId);
  std::ifstream statFile(task + "/stat");
  std::string stat((std::istreambuf_iterator<char>(statFile)), {});
  // The state follows the command, which is in parentheses and may hold anything.
  const std::size_t end = stat.rfind(')');
  if (end == std::string::npos || end + 2 >= stat.size() || stat[end + 2] != 'S') return false;
  std::ifstream wchanFile(task + "/wchan");
  std::string wchan;
  wchanFile >> wchan;
  // A kernel that hides where its tasks wait shows "0": asleep is then all that can be told.
  if (wchan.empty() || wchan == "0") return true;
  return wchan.find("futex") != std::string::npos;
}

}  // namespace

bool WaitUntilBlocked(int threadId) {
  constexpr int kPollsInARow = 5;
  int asleep = 0;
  return WaitUntil([&] {
    asleep = SleepsOnFutex(threadId) ? asleep + 1 : 0;
    if (asleep < kPollsInARow) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return asleep >= kPollsInARow;
  });
}

}  // namespace test_support
