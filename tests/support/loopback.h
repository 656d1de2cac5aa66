#pragma once

#include <cstdint>
#include <string>

#include "platform/base/socket.h"

// The helpers here throw std::runtime_error when the system refuses.
namespace test_support {

bool HasIPv6();

// A port, free in both families, that the system gives to nobody else while this lives. It refuses
// connections until a server that reuses addresses, in any process, listens on it.
class ReservedPort {
 public:
  ReservedPort();

  std::uint16_t Port() const { return m_port; }

 private:
  Nimbra500::ScopedSocket m_ipv4;
  Nimbra500::ScopedSocket m_ipv6;
  std::uint16_t m_port = 0;
};

// A listening socket on a port of the system's choice. Peers can connect before `Accept` is called.
class LoopbackListener {
 public:
  explicit LoopbackListener(const char* address = "127.0.0.1", std::int32_t backlog = 16);

  std::uint16_t Port() const { return m_port; }
  void AwaitPeer() const;
  Nimbra500::ScopedSocket Accept() const;

 private:
  Nimbra500::ScopedSocket m_socket;
  std::uint16_t m_port;
};

// A port on 127.0.0.1 at which attempts to connect get no answer at all.
class SilentPort {
 public:
  SilentPort();

  std::uint16_t Port() const { return m_listener.Port(); }
  // A reference to the object of that key there, as a frozen server's would be.
  std::string Reference(const std::string& key = "x") const;

 private:
  LoopbackListener m_listener{"127.0.0.1", 0};
  Nimbra500::ScopedSocket m_queued;
};

Nimbra500::ScopedSocket ConnectTo(std::uint16_t port, const char* address = "127.0.0.1");

void SendText(const Nimbra500::ScopedSocket& socket, const std::string& text);

// All that the peer sends until it closes its side. A reset throws.
std::string ReceiveAll(const Nimbra500::ScopedSocket& socket);

// Of this process.
int CountOpenSockets();

}  // namespace test_support
