/*
 * Gives tests sockets on the loopback: listeners, ports that are held but not served, and plain
 * connect, send and receive. The bound ones come from BoundSocket. Require turns a refused call
 * into an exception that carries the socket layer's last error, and AwaitInput bounds the waits
 * for a peer by kPatience.
 */
#include "support/loopback.h"

#include <filesystem>
#include <stdexcept>

#include "support/wait.h"

namespace test_support {

using Nimbra500::CZQSocket;
using Nimbra500::ScopedSocket;

namespace {

void Require(bool succeeded, const std::string& what) {
  if (!succeeded) throw std::runtime_error(what + ": " + CZQSocket::getLastErrorStr().c_str());
}

void AwaitInput(const ScopedSocket& socket) {
  // Dividing one duration by another gives a plain number: 45 s over 1 s is 45.
  const auto seconds = static_cast<std::int32_t>(kPatience / std::chrono::seconds(1));
  Require(CZQSocket::isReadable(socket.Get(), seconds) == 1, "nothing came from the peer");
}

// Empty if the address cannot be bound.
ScopedSocket BoundSocket(const char* address, std::uint16_t port = 0) {
  const auto family = CZQSocket::isNumericIPv6(address) ? CZQSocket::kIPv6 : CZQSocket::kIPv4;
  CZQSocket::SocketAddress place;
  Require(CZQSocket::gethostbyname(address, family, place), address);
  CZQSocket::setPort(place, port);
  ScopedSocket socket(CZQSocket::socket(family));
  // A failed bind gives an empty socket instead of an exception, so HasIPv6 can answer false.
  if (CZQSocket::bind(socket.Get(), place) != 0) socket.Close();
  return socket;
}

}  // namespace

bool HasIPv6() { return static_cast<bool>(BoundSocket("::1")); }

ReservedPort::ReservedPort() {
  do {
    // The new socket is bound while the old one still holds the rejected port.
    m_ipv4 = BoundSocket("0.0.0.0");
    Require(static_cast<bool>(m_ipv4), "bind");
    m_port = CZQSocket::getLocalPort(m_ipv4.Get());
  } while (CZQSocket::is_port_in_use(true, {}, m_port));
  // This bind goes unchecked: if it fails, the port is held for IPv4 alone.
  m_ipv6 = BoundSocket("::", m_port);
}

LoopbackListener::LoopbackListener(const char* address, std::int32_t backlog)
    : m_socket(BoundSocket(address)), m_port(CZQSocket::getLocalPort(m_socket.Get())) {
  // An address that could not be bound shows up here, as listen fails on the empty socket.
  Require(CZQSocket::listen(m_socket.Get(), backlog) == 0, "listen");
}

void LoopbackListener::AwaitPeer() const { AwaitInput(m_socket); }

ScopedSocket LoopbackListener::Accept() const {
  AwaitPeer();
  ScopedSocket connection(CZQSocket::accept(m_socket.Get()));
  Require(static_cast<bool>(connection), "accept");
  return connection;
}

// One connection fills a backlog of 0, and the system then ignores further attempts.
SilentPort::SilentPort() : m_queued(ConnectTo(Port())) { m_listener.AwaitPeer(); }

std::string SilentPort::Reference(const std::string& key) const {
  return "corbaloc::127.0.0.1:" + std::to_string(Port()) + "/" + key;
}

ScopedSocket ConnectTo(std::uint16_t port, const char* address) {
  CZQSocket::Handle socket = CZQSocket::kInvalidSocket;
  Require(CZQSocket::connectMulti(address, port, socket) == 0, "connect");
  return ScopedSocket(socket);
}

void SendText(const ScopedSocket& socket, const std::string& text) {
  Require(CZQSocket::send(socket.Get(), text.data(), text.size()) == std::ssize(text), "send");
}

std::string ReceiveAll(const ScopedSocket& socket) {
  std::string text;
  for (char buffer[4096];;) {
    // Waiting before each read makes a silent peer end in an exception, not a hang. A closed side
    // also counts as readable, and recv then gives 0.
    AwaitInput(socket);
    const std::int64_t count = CZQSocket::recv(socket.Get(), buffer, sizeof buffer);
    Require(count >= 0, "receive");
    if (count == 0) return text;
    text.append(buffer, static_cast<std::size_t>(count));
  }
}

int CountOpenSockets() {
  int count = 0;
  std::error_code closedMeanwhile;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    // With an error code, a descriptor that closed since it was listed counts as no socket and
    // does not throw.
    count += entry.is_socket(closedMeanwhile);
  }
  return count;
}

}  // namespace test_support
