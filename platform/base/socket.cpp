#include "platform/base/socket.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/base/internal/socket_support.h"

namespace Nimbra500 {

using namespace sockets;

namespace {

// Repeats a system call that a signal has interrupted, and records any other failure.
template <class Call>
auto Uninterrupted(Call call) -> decltype(call()) {
  for (;;) {
    if (const auto result = call(); result >= 0) return result;
    if (errno != EINTR) return Fail();
  }
}

int TurnOn(CZQSocket::Handle socket, int level, int option) {
  const int on = 1;
  return setsockopt(Descriptor(socket), level, option, &on, sizeof on) == 0 ? 0 : Fail();
}

CZQSocket::Handle Open(std::uint16_t family, int type) {
  ScopedSocket socket(
      Uninterrupted([&] { return ::socket(SystemFamily(family), type | SOCK_CLOEXEC, 0); }));
  if (socket && family == CZQSocket::kIPv6 &&
      TurnOn(socket.Get(), IPPROTO_IPV6, IPV6_V6ONLY) != 0) {
    socket.Close();
  }
  return socket.Release();
}

int BindAsItIs(CZQSocket::Handle socket, const SocketAddress& address) {
  return ::bind(Descriptor(socket), SystemAddress(address), SizeOf(address)) == 0 ? 0 : Fail();
}

bool IsTaken(bool tcp, const SocketAddress& address) {
  const ScopedSocket probe(Open(FamilyOf(address), tcp ? SOCK_STREAM : SOCK_DGRAM));
  if (!probe) return false;
  // Datagram sockets that ask to reuse an address would share it.
  const int result = tcp ? CZQSocket::bind(probe.Get(), address) : BindAsItIs(probe.Get(), address);
  return result != 0 && CZQSocket::getLastError() == CZQSocket::kAddressInUse;
}

}  // namespace

Deadline sockets::After(std::int32_t seconds) {
  return Deadline::clock::now() + std::chrono::seconds(seconds);
}

int sockets::Poll(std::span<pollfd> sockets, Deadline deadline) {
  return Uninterrupted([&] {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - Deadline::clock::now());
    const auto limit = std::clamp<std::int64_t>(left.count(), 0, std::numeric_limits<int>::max());
    return poll(sockets.data(), sockets.size(), static_cast<int>(limit));
  });
}

int sockets::Poll(CZQSocket::Handle socket, short events, Deadline deadline) {
  // The system would skip a negative descriptor and wait the time out.
  if (socket < 0) return Fail(EBADF);
  pollfd entry{Descriptor(socket), events, 0};
  const int ready = Poll({&entry, 1}, deadline);
  return entry.revents & POLLNVAL ? Fail(EBADF) : ready;
}

CZQSocket::Handle CZQSocket::socket(std::uint16_t family) { return Open(family, SOCK_STREAM); }

int CZQSocket::close(Handle socket) {
  // An interrupted close has still freed the descriptor, and must not be repeated.
  return ::close(Descriptor(socket)) == 0 || errno == EINTR ? 0 : Fail();
}

int CZQSocket::bind(Handle socket, const SocketAddress& address) {
  return TurnOn(socket, SOL_SOCKET, SO_REUSEADDR) == 0 ? BindAsItIs(socket, address) : -1;
}

int CZQSocket::listen(Handle socket, std::int32_t backlog) {
  return ::listen(Descriptor(socket), backlog) == 0 ? 0 : Fail();
}

CZQSocket::Handle CZQSocket::accept(Handle listener) {
  return Uninterrupted(
      [&] { return accept4(Descriptor(listener), nullptr, nullptr, SOCK_CLOEXEC); });
}

std::uint16_t CZQSocket::getLocalPort(Handle socket) {
  sockaddr_in6 address{};  // An IPv4 address has its port in the same place.
  socklen_t size = sizeof address;
  if (getsockname(Descriptor(socket), reinterpret_cast<sockaddr*>(&address), &size) != 0) Fail();
  return ntohs(address.sin6_port);
}

std::int64_t CZQSocket::send(Handle socket, const void* data, std::size_t size,
                             std::int32_t seconds) {
  const Deadline deadline = After(seconds);
  std::size_t sent = 0;
  while (sent < size) {
    const ssize_t count = Uninterrupted([&] {
      return ::send(Descriptor(socket), static_cast<const char*>(data) + sent, size - sent,
                    MSG_NOSIGNAL | MSG_DONTWAIT);
    });
    if (count >= 0) {
      sent += static_cast<std::size_t>(count);
      continue;
    }
    const int ready = getLastError() == kWouldBlock ? Poll(socket, POLLOUT, deadline) : -1;
    if (ready == 0) Fail(ETIMEDOUT);
    if (ready != 1) return sent > 0 ? static_cast<std::int64_t>(sent) : -1;
  }
  return static_cast<std::int64_t>(sent);
}

std::int64_t CZQSocket::recv(Handle socket, void* buffer, std::size_t capacity) {
  return Uninterrupted([&] { return ::recv(Descriptor(socket), buffer, capacity, 0); });
}

int CZQSocket::isReadable(Handle socket, std::int32_t seconds) {
  return Poll(socket, POLLIN, After(seconds));
}

int CZQSocket::shutdown(Handle socket, Direction direction) {
  const int how = direction == Direction::kReceive ? SHUT_RD : SHUT_WR;
  return ::shutdown(Descriptor(socket), how) == 0 ? 0 : Fail();
}

bool CZQSocket::is_port_in_use(bool tcp, const HostText& host, std::uint16_t port) {
  const auto isTakenOn = [&](const SAnsiString& name) {
    return std::ranges::any_of(Resolve(name, kAnyFamily, port),
                               [&](const SocketAddress& address) { return IsTaken(tcp, address); });
  };
  return host.empty() ? isTakenOn("0.0.0.0") || isTakenOn("::") : isTakenOn(host);
}

}  // namespace Nimbra500
