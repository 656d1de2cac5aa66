#include "platform/base/process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <thread>

#include "platform/base/clock.h"

namespace Nimbra500 {

std::uint32_t SSystem::NumberOfCPUs() {
  static const std::uint32_t count = std::max(1u, std::thread::hardware_concurrency());
  return count;
}

std::uint32_t CZQProcess::GetCurrentProcessID() { return static_cast<std::uint32_t>(getpid()); }

std::uint32_t CZQProcess::GetCurrentThreadID() {
  // Locks ask for it each time they are taken, so the system call is made once.
  thread_local const auto id = static_cast<std::uint32_t>(gettid());
  return id;
}

void CZQProcess::SecSleep(std::int64_t seconds) { SleepFor(STimeSpan::FromSeconds(seconds)); }

const char* CZQProcess::WhyNoDescriptor() {
  const int descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (descriptor >= 0) {
    ::close(descriptor);
    return nullptr;
  }
  switch (errno) {
    case EMFILE:
    case ENFILE:
      return "no file descriptor is left";
    case ENOMEM:
    case ENOBUFS:
      return "no memory is left";
    default:
      return nullptr;
  }
}

bool CZQProcess::ForceKillProcess(std::uint32_t processId) {
  // Zero and negative ids would name whole groups of processes.
  const auto id = static_cast<pid_t>(processId);
  if (id <= 0) return false;
  const bool sent = kill(id, SIGKILL) == 0;
  // The first process of a container is immune to its own signal.
  if (id == getpid()) _exit(128 + SIGKILL);
  return sent;
}

}  // namespace Nimbra500
