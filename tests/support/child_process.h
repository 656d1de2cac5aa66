#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/wait.h"

namespace test_support {

// The path of a program of this build, which lies beside the running one.
std::string BuiltProgram(std::string_view name);

// Runs `work` in a forked copy of this process, which ends when `work` returns. Gives the copy's
// id.
int Fork(const std::function<void()>& work);

// A running program whose standard input and output belong to this object; standard error is
// shared. It is killed when the object goes, and when this process dies. It leads a process group
// of its own, so signals meant for this process's group do not reach it. One thread may talk to it
// while others signal it.
class ChildProcess {
 public:
  using Environment = std::map<std::string, std::string>;

  // `program` is a path, or a name to find on PATH. `environment` adds to this process's own.
  // Throws std::system_error if it cannot be started.
  explicit ChildProcess(const std::string& program, const std::vector<std::string>& arguments = {},
                        const Environment& environment = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  int Id() const { return m_id; }

  // False if the child no longer reads.
  bool WriteLine(std::string_view line);
  void CloseInput();

  // The next line without its end. Nothing once the output has ended, or after `limit`.
  std::optional<std::string> ReadLine(std::chrono::milliseconds limit = kPatience);

  // Writes a line and reads the answer.
  std::optional<std::string> Ask(std::string_view line);

  void Signal(int signal);

  // SIGKILL and SIGSTOP: each returns once it has taken effect. Thaw sends SIGCONT.
  void Kill();
  void Freeze();
  void Thaw();

  // The exit code, or minus the signal that ended it. Nothing if it still runs after `limit`.
  std::optional<int> Wait(std::chrono::milliseconds limit = kPatience);
  bool IsRunning() { return !Wait(std::chrono::milliseconds(0)); }

 private:
  bool ReadMore(std::chrono::steady_clock::time_point deadline);

  int m_id = -1;
  int m_input = -1;
  int m_output = -1;
  std::string m_unread;
  std::shared_future<int> m_exit;
};

}  // namespace test_support
