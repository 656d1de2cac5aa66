#include "platform/broker/internal/ipv6_only.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/broker/internal/omni.h"

// clang-format off
#include <omniORB4/giopEndpoint.h>
#include <omniORB4/tcpConnection.h>
#include <omniORB4/tcpEndpoint.h>
// clang-format on

namespace broker {
namespace {

bool SwitchOn(int socket, int level, int option) {
  const int on = 1;
  return setsockopt(socket, level, option, &on, sizeof on) == 0;
}

// The option cannot be set on a bound socket, so a new one takes over the descriptor and the port.
bool RebindToIpv6Only(int listener) {
  sockaddr_in6 place{};
  auto* const address = reinterpret_cast<sockaddr*>(&place);
  socklen_t size = sizeof place;
  if (getsockname(listener, address, &size) != 0) return false;

  const int fresh = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fresh < 0) return false;
  const bool replaced = dup3(fresh, listener, O_CLOEXEC) >= 0;
  close(fresh);
  return replaced && SwitchOn(listener, IPPROTO_IPV6, IPV6_V6ONLY) &&
         SwitchOn(listener, SOL_SOCKET, SO_REUSEADDR) &&
         SwitchOn(listener, IPPROTO_TCP, TCP_NODELAY) && bind(listener, address, size) == 0 &&
         listen(listener, SOMAXCONN) == 0;
}

class Ipv6OnlyEndpoint final : public omni::tcpEndpoint {
 public:
  using tcpEndpoint::tcpEndpoint;

  CORBA::Boolean Bind() override { return tcpEndpoint::Bind() && RebindToIpv6Only(pd_socket); }
};

// It only makes endpoints; their addresses and connections are those of plain TCP.
class Ipv6OnlyTransport final : public omni::giopTransportImpl {
 public:
  explicit Ipv6OnlyTransport(const char* name) : giopTransportImpl(name) {}

  omni::giopEndpoint* toEndpoint(const char* address) override {
    return new Ipv6OnlyEndpoint(address);
  }
  omni::giopAddress* toAddress(const char*) override { return nullptr; }
  CORBA::Boolean isValid(const char*) override { return false; }
  CORBA::Boolean addToIOR(const char*, omni::IORPublish*) override { return false; }
  const omnivector<const char*>* getInterfaceAddress() override { return nullptr; }
};

}  // namespace

void AddIpv6OnlyTransport() {
  // It enters itself in omniORB's list, which keeps it for good.
  new Ipv6OnlyTransport("giop:v6only");
}

}  // namespace broker
