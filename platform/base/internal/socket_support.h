#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/base/host_resolver.h"
#include "platform/base/socket.h"

namespace Nimbra500::sockets {

using SocketAddress = CZQSocket::SocketAddress;
using Deadline = std::chrono::steady_clock::time_point;

// Both set this thread's last error and return -1: from `errno` or a value of it, and for a host
// that has no address.
int Fail(int systemError = errno);
int FailLookUp(bool mayRecover);

inline int Descriptor(CZQSocket::Handle socket) { return static_cast<int>(socket); }

// AF_UNSPEC for anything but the two families.
int SystemFamily(std::uint16_t family);

inline const sockaddr* SystemAddress(const SocketAddress& address) {
  return reinterpret_cast<const sockaddr*>(address.bytes);
}
std::uint16_t FamilyOf(const SocketAddress& address);
socklen_t SizeOf(const SocketAddress& address);

// An IPv4 address in dotted decimal, or an IPv6 address with an optional "%zone".
std::optional<SocketAddress> ParseNumeric(const SAnsiString& text);

std::shared_ptr<HostResolver> CurrentResolver();

// The host's addresses of the family, with the port set. None sets the last error.
std::vector<SocketAddress> Resolve(const SAnsiString& host, std::uint16_t family,
                                   std::uint16_t port);

Deadline After(std::int32_t seconds);

// How many of the sockets are ready, 0 at the deadline, or -1.
int Poll(std::span<pollfd> sockets, Deadline deadline);
int Poll(CZQSocket::Handle socket, short events, Deadline deadline);

}  // namespace Nimbra500::sockets
