#include "support/fault_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <list>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/loopback.h"

namespace test_support {
namespace {

using Mode = FaultProxy::Mode;

constexpr int kBacklog = 128;

// What one side may have waiting for the other before the proxy stops reading it.
constexpr std::size_t kChunk = 64 * 1024;

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int value) : m_value(value) {}
  Descriptor(Descriptor&& other) noexcept : m_value(std::exchange(other.m_value, -1)) {}
  Descriptor& operator=(Descriptor other) noexcept {
    std::swap(m_value, other.m_value);
    return *this;
  }
  ~Descriptor() {
    if (m_value >= 0) close(m_value);
  }

  int Get() const { return m_value; }
  explicit operator bool() const { return m_value >= 0; }

  // Closes it so that the peer sees a reset, not an end.
  void Reset() {
    const linger abrupt{1, 0};
    setsockopt(m_value, SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
    *this = Descriptor();
  }

 private:
  int m_value = -1;
};

void Require(bool succeeded, const char* what) {
  if (!succeeded) {
    throw std::runtime_error(std::string("fault proxy: ") + what + ": " + std::strerror(errno));
  }
}

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Empty if the system has none to give.
Descriptor OpenSocket() {
  Descriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  const int on = 1;
  if (socket) setsockopt(socket.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return socket;
}

Descriptor Listen(std::uint16_t port) {
  Descriptor listener = OpenSocket();
  Require(static_cast<bool>(listener), "socket");
  const int on = 1;
  setsockopt(listener.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const sockaddr_in address = Loopback(port);
  Require(bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0,
          "bind");
  Require(listen(listener.Get(), kBacklog) == 0, "listen");
  return listener;
}

// Begun, not finished: the connection completes, or fails, later. Empty if it failed at once.
Descriptor ConnectLater(std::uint16_t port) {
  Descriptor socket = OpenSocket();
  if (!socket) return socket;
  const sockaddr_in address = Loopback(port);
  const int result =
      connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  return result == 0 || errno == EINPROGRESS ? std::move(socket) : Descriptor();
}

bool IsConnected(const Descriptor& socket, int patienceMs = 0) {
  pollfd entry{socket.Get(), POLLOUT, 0};
  int error = 0;
  socklen_t size = sizeof error;
  return poll(&entry, 1, patienceMs) == 1 &&
         getsockopt(socket.Get(), SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

// One way of a connection: what `from` sent that `to` has not yet taken.
struct Stream {
  std::string waiting;
  bool hasEnded = false;  // `from` will send no more.
  bool isShut = false;    // And `to` has been told.
};

struct Link {
  Link(Descriptor client, Descriptor server)
      : client(std::move(client)), server(std::move(server)) {}

  Descriptor client;
  Descriptor server;
  bool isConnecting = true;
  Stream up;    // From the client.
  Stream down;  // From the server.
};

enum class Outcome { kGoesOn, kFailed };

// Reads what `from` has, while `stream` has room or `isHungUp`. A reset or an error fails the link.
Outcome Read(const Descriptor& from, Stream& stream, bool isHungUp) {
  char buffer[kChunk];
  while (!stream.hasEnded && (isHungUp || stream.waiting.size() < kChunk)) {
    const ssize_t count = recv(from.Get(), buffer, sizeof buffer, 0);
    if (count > 0) {
      stream.waiting.append(buffer, static_cast<std::size_t>(count));
    } else if (count == 0) {
      stream.hasEnded = true;
    } else if (errno == EAGAIN || errno == EINTR) {
      break;
    } else {
      return Outcome::kFailed;
    }
  }
  return Outcome::kGoesOn;
}

Outcome Write(const Descriptor& to, Stream& stream) {
  while (!stream.waiting.empty()) {
    const ssize_t count =
        send(to.Get(), stream.waiting.data(), stream.waiting.size(), MSG_NOSIGNAL);
    if (count < 0) {
      if (errno == EAGAIN || errno == EINTR) return Outcome::kGoesOn;
      return Outcome::kFailed;
    }
    stream.waiting.erase(0, static_cast<std::size_t>(count));
  }
  if (stream.hasEnded && !stream.isShut) {
    shutdown(to.Get(), SHUT_WR);
    stream.isShut = true;
  }
  return Outcome::kGoesOn;
}

bool IsDone(const Link& link) { return link.up.isShut && link.down.isShut; }

}  // namespace

// One thread owns the sockets; the others ask it for changes and wait until they are made.
class FaultProxy::Loop {
 public:
  explicit Loop(std::uint16_t target)
      : m_port(m_reserved.Port()),
        m_listener(Listen(m_port)),
        m_wake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
        m_target(target) {
    Require(static_cast<bool>(m_wake), "eventfd");
    m_thread = std::thread([this] { Run(); });
  }

  ~Loop() {
    Request([](Loop& loop) { loop.m_isStopping = true; });
    m_thread.join();
  }

  std::uint16_t Port() const { return m_port; }

  // Runs `change` on the loop's thread, and returns once it has, with what it threw.
  void Request(std::function<void(Loop&)> change) {
    std::unique_lock lock(m_mutex);
    m_changes.push_back(std::move(change));
    const std::uint64_t mine = m_requested += 1;
    const std::uint64_t one = 1;
    Require(write(m_wake.Get(), &one, sizeof one) == sizeof one, "waking the proxy");
    m_done.wait(lock, [&] { return m_applied >= mine; });
    if (m_failure) std::rethrow_exception(std::exchange(m_failure, nullptr));
  }

  void SetMode(Mode mode) {
    if (mode == m_mode) return;
    const Mode earlier = std::exchange(m_mode, mode);
    if (earlier == Mode::kDrop) {
      listen(m_listener.Get(), kBacklog);
      // Its twin in the queue is accepted and dropped next; one that never got in leaves none.
      if (!IsConnected(m_filler)) m_fillerPort = 0;
      m_filler = Descriptor();
    }
    if (earlier == Mode::kRefuse) m_listener = Listen(m_port);

    if (mode == Mode::kReset) {
      for (Link& link : m_links) {
        link.client.Reset();
        link.server.Reset();
      }
      m_links.clear();
    } else if (mode == Mode::kRefuse) {
      m_listener = Descriptor();
    } else if (mode == Mode::kDrop) {
      // The system answers no one once the queue of connections not yet accepted is full, and a
      // queue of none is full with one.
      Require(listen(m_listener.Get(), 0) == 0, "listen");
      m_filler = ConnectLater(m_port);
      Require(static_cast<bool>(m_filler), "connecting to itself");
      m_fillerPort = Nimbra500::CZQSocket::getLocalPort(m_filler.Get());
      // Where others already wait in the queue, it never gets in, and need not.
      IsConnected(m_filler, 1000);
    }
  }

 private:
  bool IsPassing() const { return m_mode == Mode::kPass || m_mode == Mode::kRefuse; }
  bool IsAccepting() const { return m_mode == Mode::kPass || m_mode == Mode::kReset; }

  void Run() {
    while (!m_isStopping) {
      std::vector<pollfd> entries{{m_wake.Get(), POLLIN, 0}};
      entries.push_back({IsAccepting() && !m_isShort ? m_listener.Get() : -1, POLLIN, 0});
      for (const Link& link : m_links) {
        entries.push_back(Entry(link.client, link.up, link.down, link));
        entries.push_back(Entry(link.server, link.down, link.up, link));
      }
      // Short of descriptors, it lets the queue wait a little rather than spin.
      const int timeout = std::exchange(m_isShort, false) ? 50 : -1;
      if (poll(entries.data(), entries.size(), timeout) < 0 && errno != EINTR) return;

      auto entry = entries.begin() + 2;
      for (auto link = m_links.begin(); link != m_links.end(); entry += 2) {
        const bool goesOn = Serve(*link, entry[0].revents, entry[1].revents);
        link = goesOn ? std::next(link) : m_links.erase(link);
      }
      if (entries[1].revents) Accept();
      if (entries[0].revents) ApplyChanges();
    }
  }

  // What to wait for on `socket`, which sends `outgoing` and takes `incoming`.
  pollfd Entry(const Descriptor& socket, const Stream& outgoing, const Stream& incoming,
               const Link& link) const {
    if (!IsPassing()) return {-1, 0, 0};
    if (link.isConnecting) return {&socket == &link.server ? socket.Get() : -1, POLLOUT, 0};
    short events = 0;
    if (!outgoing.hasEnded && outgoing.waiting.size() < kChunk) events |= POLLIN;
    if (!incoming.waiting.empty()) events |= POLLOUT;
    // Closed both ways, it would report its hang-up again and again. Otherwise it is watched even
    // with nothing to do, so that a reset is heard.
    return {outgoing.hasEnded && incoming.isShut ? -1 : socket.Get(), events, 0};
  }

  // False once the link is gone.
  bool Serve(Link& link, short clientEvents, short serverEvents) {
    if (!clientEvents && !serverEvents) return true;
    if (link.isConnecting) {
      int error = 0;
      socklen_t size = sizeof error;
      getsockopt(link.server.Get(), SOL_SOCKET, SO_ERROR, &error, &size);
      if (error != 0) {
        link.client.Reset();
        return false;
      }
      link.isConnecting = false;
    }
    // A reset loses what the peer has not read, at the other end too.
    const bool isReset = (clientEvents | serverEvents) & POLLERR;
    const bool isFine = !isReset &&
                        Read(link.client, link.up, clientEvents & POLLHUP) == Outcome::kGoesOn &&
                        Read(link.server, link.down, serverEvents & POLLHUP) == Outcome::kGoesOn &&
                        Write(link.server, link.up) == Outcome::kGoesOn &&
                        Write(link.client, link.down) == Outcome::kGoesOn;
    if (!isFine) {
      // The failure of one end reaches the other as the same.
      link.client.Reset();
      link.server.Reset();
      return false;
    }
    return !IsDone(link);
  }

  void Accept() {
    for (;;) {
      sockaddr_in peer{};
      socklen_t size = sizeof peer;
      Descriptor client(accept4(m_listener.Get(), reinterpret_cast<sockaddr*>(&peer), &size,
                                SOCK_NONBLOCK | SOCK_CLOEXEC));
      if (!client) {
        m_isShort = errno != EAGAIN && errno != EINTR && errno != ECONNABORTED;
        return;
      }
      // The queue's filler, let in once the proxy passes again.
      if (m_fillerPort != 0 && ntohs(peer.sin_port) == m_fillerPort) {
        m_fillerPort = 0;
        continue;
      }
      Descriptor server;
      if (m_mode == Mode::kPass) server = ConnectLater(m_target);
      if (!server) {
        client.Reset();
        continue;
      }
      const int on = 1;
      setsockopt(client.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      m_links.emplace_back(std::move(client), std::move(server));
    }
  }

  void ApplyChanges() {
    std::uint64_t count = 0;
    while (read(m_wake.Get(), &count, sizeof count) > 0) {
    }
    std::unique_lock lock(m_mutex);
    while (!m_changes.empty()) {
      const auto change = std::move(m_changes.front());
      m_changes.pop_front();
      try {
        change(*this);
      } catch (...) {
        m_failure = std::current_exception();
      }
      m_applied += 1;
    }
    m_done.notify_all();
  }

  const ReservedPort m_reserved;
  const std::uint16_t m_port;
  Descriptor m_listener;
  const Descriptor m_wake;

  const std::uint16_t m_target;

  // The loop's own.
  Mode m_mode = Mode::kPass;
  Descriptor m_filler;
  std::uint16_t m_fillerPort = 0;
  std::list<Link> m_links;
  bool m_isStopping = false;
  bool m_isShort = false;  // Of descriptors, or memory, for the next connection.

  std::mutex m_mutex;
  std::condition_variable m_done;
  std::list<std::function<void(Loop&)>> m_changes;
  std::uint64_t m_requested = 0;
  std::uint64_t m_applied = 0;
  std::exception_ptr m_failure;
  std::thread m_thread;
};

FaultProxy::FaultProxy(std::uint16_t target) : m_loop(std::make_unique<Loop>(target)) {}

FaultProxy::~FaultProxy() = default;

std::uint16_t FaultProxy::Port() const { return m_loop->Port(); }

void FaultProxy::Set(Mode mode) {
  m_loop->Request([mode](Loop& loop) { loop.SetMode(mode); });
}

}  // namespace test_support
