// Connecting within a time-out, to one server or to many at once.

#include <fcntl.h>

#include <cerrno>

#include "platform/base/internal/socket_support.h"

namespace Nimbra500 {

using namespace sockets;

namespace {

void SetBlocking(CZQSocket::Handle socket, bool blocking) {
  const int flags = fcntl(Descriptor(socket), F_GETFL);
  fcntl(Descriptor(socket), F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

// Returns a value of `errno`, 0 if the attempt is made or under way. The socket no longer blocks.
int BeginConnect(CZQSocket::Handle socket, const SocketAddress& address) {
  SetBlocking(socket, false);
  if (connect(Descriptor(socket), SystemAddress(address), SizeOf(address)) == 0) return 0;
  return errno == EINPROGRESS || errno == EINTR ? 0 : errno;
}

// How the attempt ended, once the socket is writable.
int ConnectOutcome(CZQSocket::Handle socket) {
  int error = 0;
  socklen_t size = sizeof error;
  return getsockopt(Descriptor(socket), SOL_SOCKET, SO_ERROR, &error, &size) == 0 ? error : errno;
}

// Returns a value of `errno`. After a failure the socket is fit for another attempt.
int Connect(CZQSocket::Handle socket, const SocketAddress& address, std::int32_t seconds) {
  int error = BeginConnect(socket, address);
  if (error == 0) {
    const int ready = Poll(socket, POLLOUT, After(seconds));
    error = ready == 1 ? ConnectOutcome(socket) : ready == 0 ? ETIMEDOUT : errno;
  }
  if (error != 0) {
    const sockaddr nowhere{AF_UNSPEC, {}};
    static_cast<void>(connect(Descriptor(socket), &nowhere, sizeof nowhere));
  }
  SetBlocking(socket, true);
  return error;
}

// Calls `attempt`, which returns a value of `errno`, until it succeeds. Returns 0 or -1.
int TryInTurn(const std::vector<SocketAddress>& addresses, auto attempt) {
  int reported = 0;
  for (const SocketAddress& address : addresses) {
    const int error = attempt(address);
    if (error == 0) return 0;
    // An address that this machine cannot reach at all says less about the server.
    if (reported != ECONNREFUSED && reported != ETIMEDOUT) reported = error;
  }
  return addresses.empty() ? -1 : Fail(reported);
}

struct Probe {
  CZQSocket::ServerToPing* server;
  const CZQSocket::Address* address;
  ScopedSocket socket;
};

void Describe(CZQSocket::ServerToPing& server, const CZQSocket::Address& address, bool isUp) {
  server.isUp = isUp;
  server.host = address.host;
  server.port = address.port;
}

void StartProbes(CZQSocket::ServerToPing& server, std::vector<Probe>& probes) {
  Describe(server, server.addresses.empty() ? CZQSocket::Address() : server.addresses.front(),
           false);
  for (const CZQSocket::Address& address : server.addresses) {
    for (const SocketAddress& target : Resolve(address.host, address.family, address.port)) {
      ScopedSocket socket(CZQSocket::socket(FamilyOf(target)));
      if (socket && BeginConnect(socket.Get(), target) == 0) {
        probes.push_back({&server, &address, std::move(socket)});
      }
    }
  }
}

// Waits for some probe to end and drops those that no longer matter. False at the deadline.
bool SettleProbes(std::vector<Probe>& probes, Deadline deadline) {
  std::vector<pollfd> waits;
  for (const Probe& probe : probes) waits.push_back({Descriptor(probe.socket.Get()), POLLOUT, 0});
  if (Poll(waits, deadline) <= 0) return false;

  for (std::size_t i = 0; i < probes.size(); ++i) {
    if (waits[i].revents == 0) continue;
    Probe& probe = probes[i];
    if (!probe.server->isUp && ConnectOutcome(probe.socket.Get()) == 0) {
      Describe(*probe.server, *probe.address, true);
    }
    probe.socket.Close();
  }
  std::erase_if(probes, [](const Probe& probe) { return !probe.socket || probe.server->isUp; });
  return true;
}

}  // namespace

int CZQSocket::connectEx(Handle socket, const HostText& host, std::uint16_t port,
                         std::uint16_t family, std::int32_t seconds) {
  return TryInTurn(Resolve(host, family, port),
                   [&](const SocketAddress& address) { return Connect(socket, address, seconds); });
}

std::int32_t CZQSocket::connectMulti(const HostText& host, std::uint16_t port, Handle& socket,
                                     std::int32_t seconds) {
  socket = kInvalidSocket;
  const int result = TryInTurn(Resolve(host, kAnyFamily, port), [&](const SocketAddress& address) {
    ScopedSocket candidate(CZQSocket::socket(FamilyOf(address)));
    const int error = candidate ? Connect(candidate.Get(), address, seconds) : errno;
    if (error == 0) socket = candidate.Release();
    return error;
  });
  return result == 0 ? 0 : getLastError();
}

void CZQSocket::ping(ZQArray<ServerToPing>& servers, std::int32_t seconds) {
  std::vector<Probe> probes;
  for (ServerToPing& server : servers) StartProbes(server, probes);

  const Deadline deadline = After(seconds);
  while (!probes.empty() && SettleProbes(probes, deadline)) {
  }
}

}  // namespace Nimbra500
