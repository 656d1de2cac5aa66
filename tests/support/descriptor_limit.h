#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace test_support {

// Lowers this process's limit of descriptors to those it has open, for as long as it lives. The
// sanitizers open descriptors of their own, so tests that use it skip themselves under them.
class NoDescriptorLeft {
 public:
  NoDescriptorLeft() {
    getrlimit(RLIMIT_NOFILE, &m_limit);
    const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(lowestFree);
    rlimit lowered = m_limit;
    lowered.rlim_cur = static_cast<rlim_t>(lowestFree);
    setrlimit(RLIMIT_NOFILE, &lowered);
  }
  NoDescriptorLeft(const NoDescriptorLeft&) = delete;
  ~NoDescriptorLeft() { setrlimit(RLIMIT_NOFILE, &m_limit); }

 private:
  rlimit m_limit{};
};

}  // namespace test_support
