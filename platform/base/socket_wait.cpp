#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

#include "platform/base/internal/socket_support.h"

namespace Nimbra500 {

using namespace sockets;

namespace {

// Without an event to wake it, a wait looks at the clock this often.
constexpr std::int64_t kUnwokenSliceMilliseconds = 50;

int PollTimeout(STimeSpan left, bool canBeWoken) {
  std::int64_t milliseconds = std::max<std::int64_t>(left.GetTotalMilliseconds(), 0);
  if (!canBeWoken) milliseconds = std::min(milliseconds, kUnwokenSliceMilliseconds);
  return static_cast<int>(std::min<std::int64_t>(milliseconds, std::numeric_limits<int>::max()));
}

}  // namespace

SocketWaiter::SocketWaiter() : m_wakeUp(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

SocketWaiter::~SocketWaiter() {
  if (m_wakeUp >= 0) ::close(m_wakeUp);
}

int SocketWaiter::WaitReadable(std::span<Entry> sockets, STime deadline) {
  std::vector<pollfd> polled;
  polled.reserve(sockets.size() + 1);
  for (Entry& entry : sockets) {
    // The system would skip a negative descriptor and wait the time out.
    if (entry.socket < 0) return Fail(EBADF);
    polled.push_back({Descriptor(entry.socket), POLLIN, 0});
    entry.isReadable = false;
  }
  // The system skips this one if it is negative.
  polled.push_back({m_wakeUp, POLLIN, 0});

  m_deadline = deadline;
  const TimedWaitScope scope(*this);
  for (;;) {
    const STimeSpan left = deadline - STime::GetCurrentTime();
    for (pollfd& entry : polled) entry.revents = 0;
    const int ready = poll(polled.data(), polled.size(), PollTimeout(left, m_wakeUp >= 0));
    if (ready < 0 && errno != EINTR) return Fail();

    int marked = 0;
    for (std::size_t i = 0; i < sockets.size(); ++i) {
      if (polled[i].revents & POLLNVAL) return Fail(EBADF);
      sockets[i].isReadable = polled[i].revents != 0;
      marked += sockets[i].isReadable;
    }
    if (polled.back().revents != 0) {
      std::uint64_t count;
      (void)!::read(m_wakeUp, &count, sizeof count);
    }
    if (marked > 0 || left <= STimeSpan()) return marked;
  }
}

int SocketWaiter::WaitReadable(CZQSocket::Handle socket, STime deadline) {
  Entry entry{socket};
  return WaitReadable({&entry, 1}, deadline);
}

void SocketWaiter::LookAtClockAgain() {
  const std::uint64_t one = 1;
  if (m_wakeUp >= 0) (void)!::write(m_wakeUp, &one, sizeof one);
}

std::optional<STimeSpan> SocketWaiter::TimeLeft() const {
  const STimeSpan left = m_deadline - STime::GetCurrentTime();
  return left > STimeSpan() ? std::optional(left) : std::nullopt;
}

}  // namespace Nimbra500
