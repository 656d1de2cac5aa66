#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <utility>

namespace test_support {
namespace {

// Both ends of a pipe or socket pair, closed unless taken.
struct Channel {
  static Channel Pipe() {
    int ends[2];
    Check(pipe2(ends, O_CLOEXEC));
    return {ends[0], ends[1]};
  }

  // Unlike a pipe, it can be written without a SIGPIPE after the child's death.
  static Channel Sockets() {
    int ends[2];
    Check(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends));
    return {ends[0], ends[1]};
  }

  static void Check(int result) {
    if (result != 0) throw std::system_error(errno, std::generic_category(), "child's channel");
  }

  ~Channel() {
    for (int end : {parentEnd, childEnd}) {
      if (end >= 0) close(end);
    }
  }

  int parentEnd;
  int childEnd;
};

std::vector<std::string> EnvironmentWith(const ChildProcess::Environment& additions) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    if (!additions.contains(text.substr(0, text.find('=')))) entries.push_back(text);
  }
  for (const auto& [name, value] : additions) entries.push_back(name + '=' + value);
  return entries;
}

std::vector<char*> PointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Runs between fork and exec, where nothing may allocate.
[[noreturn]] void BecomeChild(pid_t parent, char** argv, char** envp, int input, int output,
                              int failure) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);
  // A group of its own, tied to its session through this process alone. In the group of the test
  // run, a frozen child would be woken with SIGHUP and SIGCONT once the shell that started the run
  // ends, as the kernel does to stopped members of a group that is left without such a tie.
  setpgid(0, 0);
  dup2(input, STDIN_FILENO);
  dup2(output, STDOUT_FILENO);
  close_range(STDERR_FILENO + 1, ~0u, CLOSE_RANGE_CLOEXEC);
  execvpe(argv[0], argv, envp);
  const int error = errno;
  [[maybe_unused]] const auto written = write(failure, &error, sizeof error);
  _exit(127);
}

// Leaves the child unreaped, so that its id cannot pass to another process.
siginfo_t AwaitChange(pid_t child, int changes) {
  siginfo_t info{};
  TEMP_FAILURE_RETRY(waitid(P_PID, child, &info, changes | WNOWAIT));
  return info;
}

}  // namespace

std::string BuiltProgram(std::string_view name) {
  return std::filesystem::read_symlink("/proc/self/exe").replace_filename(name);
}

int Fork(const std::function<void()>& work) {
  const pid_t child = fork();
  if (child != 0) return child;
  work();
  _exit(0);
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const Environment& environment) {
  std::vector<std::string> words = arguments;
  words.insert(words.begin(), program);
  std::vector<std::string> variables = EnvironmentWith(environment);
  std::vector<char*> argv = PointersTo(words);
  std::vector<char*> envp = PointersTo(variables);
  Channel input = Channel::Sockets();
  Channel output = Channel::Pipe();
  Channel failure = Channel::Pipe();

  // The death signal comes when the forking thread ends, so that thread stays until the child goes.
  std::promise<pid_t> forked;
  std::future<pid_t> id = forked.get_future();
  m_exit = std::async(std::launch::async, [&, forked = std::move(forked)]() mutable {
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
      BecomeChild(parent, argv.data(), envp.data(), input.childEnd, output.childEnd,
                  failure.childEnd);
    }
    forked.set_value(child < 0 ? -errno : child);
    if (child < 0) return 0;
    const siginfo_t end = AwaitChange(child, WEXITED);
    return end.si_code == CLD_EXITED ? end.si_status : -end.si_status;
  });
  m_id = id.get();
  if (m_id < 0) throw std::system_error(-m_id, std::generic_category(), program);

  close(std::exchange(failure.childEnd, -1));
  if (int error; TEMP_FAILURE_RETRY(read(failure.parentEnd, &error, sizeof error)) > 0) {
    m_exit.wait();
    waitpid(m_id, nullptr, 0);
    throw std::system_error(error, std::generic_category(), program);
  }
  m_input = std::exchange(input.parentEnd, -1);
  m_output = std::exchange(output.parentEnd, -1);
}

ChildProcess::~ChildProcess() {
  Kill();
  waitpid(m_id, nullptr, 0);
  close(m_input);
  close(m_output);
}

bool ChildProcess::WriteLine(std::string_view line) {
  const std::string text = std::string(line) + '\n';
  for (std::string_view rest = text; !rest.empty();) {
    const auto sent = TEMP_FAILURE_RETRY(send(m_input, rest.data(), rest.size(), MSG_NOSIGNAL));
    if (sent < 0) return false;
    rest.remove_prefix(sent);
  }
  return true;
}

void ChildProcess::CloseInput() { shutdown(m_input, SHUT_WR); }

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::size_t end;
  while ((end = m_unread.find('\n')) == std::string::npos) {
    if (!ReadMore(deadline)) return std::nullopt;
  }
  std::string line = m_unread.substr(0, end);
  m_unread.erase(0, end + 1);
  return line;
}

bool ChildProcess::ReadMore(std::chrono::steady_clock::time_point deadline) {
  const auto millisecondsLeft = [&] {
    const auto left = deadline - std::chrono::steady_clock::now();
    return std::max<int>(0, std::chrono::ceil<std::chrono::milliseconds>(left).count());
  };
  pollfd output{m_output, POLLIN, 0};
  if (TEMP_FAILURE_RETRY(poll(&output, 1, millisecondsLeft())) <= 0) return false;

  char buffer[4096];
  const auto count = TEMP_FAILURE_RETRY(read(m_output, buffer, sizeof buffer));
  if (count > 0) {
    m_unread.append(buffer, count);
  } else if (!m_unread.empty()) {
    m_unread += '\n';  // the last line needs no end
  }
  return !m_unread.empty();
}

std::optional<std::string> ChildProcess::Ask(std::string_view line) {
  return WriteLine(line) ? ReadLine() : std::nullopt;
}

void ChildProcess::Signal(int signal) { kill(m_id, signal); }

void ChildProcess::Kill() {
  Signal(SIGKILL);
  m_exit.wait();
}

void ChildProcess::Freeze() {
  Signal(SIGSTOP);
  AwaitChange(m_id, WSTOPPED | WEXITED);
}

void ChildProcess::Thaw() { Signal(SIGCONT); }

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds limit) {
  if (m_exit.wait_for(limit) != std::future_status::ready) return std::nullopt;
  return m_exit.get();
}

}  // namespace test_support
