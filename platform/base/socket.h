#pragma once

// TCP sockets, address texts and host names. Any thread may call. Families and error codes have
// their Windows numbers. Names are looked up through the one resolver (see host_resolver.h), and
// time-outs run on real time, but for those of `SocketWaiter`.

#include <cstddef>
#include <cstdint>
#include <list>
#include <span>
#include <utility>

#include "platform/base/clock.h"
#include "platform/base/containers.h"
#include "platform/base/export.h"
#include "platform/base/string.h"

namespace Nimbra500 {

// A parameter that takes a host name or an address text of either width.
class HostText : public SAnsiString {
 public:
  HostText() = default;
  HostText(const TextOf<char> auto& text) { *this << text; }
  HostText(const TextOf<char16_t> auto& text) { *this << text; }
};

class VEK_API CZQSocket {
 public:
  using Handle = std::int64_t;
  static constexpr Handle kInvalidSocket = -1;

  static constexpr std::uint16_t kAnyFamily = 0;
  static constexpr std::uint16_t kIPv4 = 2;
  static constexpr std::uint16_t kIPv6 = 23;

  // The error codes that callers tell apart.
  static constexpr std::int32_t kInterrupted = 10004;
  static constexpr std::int32_t kWouldBlock = 10035;
  static constexpr std::int32_t kInProgress = 10036;
  static constexpr std::int32_t kAddressInUse = 10048;
  static constexpr std::int32_t kTimedOut = 10060;
  static constexpr std::int32_t kConnectionRefused = 10061;
  static constexpr std::int32_t kHostNotFound = 11001;
  static constexpr std::int32_t kHostLookUpFailed = 11002;

  struct Address {
    SAnsiString host;
    std::uint16_t port = 0;
    std::uint16_t family = kAnyFamily;

    bool operator==(const Address&) const = default;
  };

  // The system needs no set-up for sockets: the one always succeeds and the other does nothing.
  static bool initialize() { return true; }
  static void uninitialize() {}

  // Why this thread's last failed call here failed.
  static std::int32_t getLastError();
  static SAnsiString getLastErrorStr();

  // Address texts. None of these looks a name up.

  enum class SplitResult { kOk, kMalformedHost, kMalformedPort };

  // Splits "host", "host:port", "[v6]", "[v6]:port" or a bare IPv6 address; `name` gets no
  // brackets. `port` is left alone unless the text has a port from 0 to 65535. After a failure
  // `name` is the text before the port, or all of it if the brackets are wrong.
  static SplitResult splitNamePortDetailed(WideText text, SWCharString& name, std::int32_t& port);
  static bool splitNamePort(WideText text, SWCharString& name, std::int32_t& port);

  // "host:port", with brackets around an IPv6 address.
  static SWCharString appendPort(const HostText& host, std::int32_t port);

  static bool isNumericIPv4(const HostText& text);
  static bool isNumericIPv6(const HostText& text);
  static bool isValidIPAddrString(const HostText& text);

  // Whether two texts of the form "host[:port]" have the same port and the same host: the same name
  // whatever its case, or the same address however written. A malformed text matches nothing.
  // `*partial` tells whether they have the same port and differ only in that one name has a domain
  // and the other has none ("db" and "db.example.com").
  static bool matchhosts(const HostText& left, const HostText& right, std::int32_t defaultPort,
                         bool* partial = nullptr);

  // Host names. The empty host is this machine. A numeric address stands for itself.

  // This machine's name as it is configured, and its canonical name (or, if it has none, the
  // configured one). Each returns 0, or -1 with `name` empty.
  static int gethostname(SWCharString& name);
  static int gethostbyname(SWCharString& name);

  // Sets `addresses` to the host's address texts, each once, best first. False if there are none.
  static bool getipaddresses(const HostText& host, ZQArray<SWCharString>& addresses,
                             std::uint16_t family = kAnyFamily);

  // The full name of a host name or of an address. False, with `name` left alone, if it has none.
  static bool getcanonicalname(const HostText& host, SWCharString& name);

  // The host as given (or this machine's name) and its canonical name, each once. None for a name
  // that does not resolve.
  static ZQArray<SWCharString> gethostnames(const HostText& host = {});

  // Whether the text is, or first resolves to, a loopback address of that family.
  static bool isLoopbackIPv4(const HostText& host);
  static bool isLoopbackIPv6(const HostText& host);

  // The TCP port of a service in the system's table, or `defaultPort`.
  static std::uint16_t getportbyname(NarrowText service, std::uint16_t defaultPort);

  // Sockets. A call that returns a number returns -1 on failure. No call raises SIGPIPE or fails
  // because of a signal, and no socket is inherited by another program.

  // An address and a port in the system's form.
  struct SocketAddress {
    alignas(8) unsigned char bytes[128] = {};
  };

  static void setAny(SocketAddress& address, std::uint16_t family);
  static void setPort(SocketAddress& address, std::uint16_t port);

  // Sets `address` to the host's first address of that family, with port 0.
  static bool gethostbyname(const HostText& host, std::uint16_t family, SocketAddress& address);

  // A blocking stream socket. One for IPv6 carries no IPv4 traffic.
  static Handle socket(std::uint16_t family);
  static int close(Handle socket);

  // Succeeds on a port whose earlier connections are still winding down.
  static int bind(Handle socket, const SocketAddress& address);
  static int listen(Handle socket, std::int32_t backlog);
  static Handle accept(Handle listener);

  // 0 for a socket that is not bound.
  static std::uint16_t getLocalPort(Handle socket);

  static constexpr std::int32_t kConnectSeconds = 21;

  // Both try the host's addresses in turn, each for `seconds`. `connectMulti` makes the socket and
  // returns 0 or an error code; a refusal or a time-out outranks the other addresses' errors.
  static int connectEx(Handle socket, const HostText& host, std::uint16_t port,
                       std::uint16_t family, std::int32_t seconds = kConnectSeconds);
  static std::int32_t connectMulti(const HostText& host, std::uint16_t port, Handle& socket,
                                   std::int32_t seconds = kConnectSeconds);

  static constexpr std::int32_t kSendSeconds = 10;

  // Sends everything, unless the peer fails or has not made room for it within `seconds`. Returns
  // how much went, or -1 if nothing did.
  static std::int64_t send(Handle socket, const void* data, std::size_t size,
                           std::int32_t seconds = kSendSeconds);

  // Waits for at least one byte. Returns 0 once the peer has closed its side.
  static std::int64_t recv(Handle socket, void* buffer, std::size_t capacity);

  // 1 when data, the end of the data or a connection is waiting; 0 after `seconds`.
  static int isReadable(Handle socket, std::int32_t seconds);

  enum class Direction { kReceive, kSend };
  static int shutdown(Handle socket, Direction direction);

  // Whether another socket holds the TCP (else the UDP) port, in either family, on an address of
  // `host`, or on any address if `host` is empty.
  static bool is_port_in_use(bool tcp, const HostText& host, std::uint16_t port);

  // One server and the addresses at which it may be reached.
  struct ServerToPing {
    explicit ServerToPing(std::list<Address> candidates) : addresses(std::move(candidates)) {}

    std::list<Address> addresses;

    // Set by `ping`: the address that answered or, for a server that is down, its first.
    bool isUp = false;
    SAnsiString host;
    std::uint16_t port = 0;
  };

  // Connects to every address of every server at once, and marks a server up if one accepts within
  // `seconds`, counted from when the names have been looked up. Returns as soon as all are decided.
  static void ping(ZQArray<ServerToPing>& servers, std::int32_t seconds);
};

// Owns a socket, or none, and closes it without disturbing `getLastError`.
class ScopedSocket {
 public:
  ScopedSocket() = default;
  explicit ScopedSocket(CZQSocket::Handle socket) : m_socket(socket) {}
  ScopedSocket(ScopedSocket&& other) noexcept : m_socket(other.Release()) {}
  ScopedSocket& operator=(ScopedSocket other) noexcept {
    std::swap(m_socket, other.m_socket);
    return *this;
  }
  ~ScopedSocket() {
    if (*this) CZQSocket::close(m_socket);
  }

  explicit operator bool() const { return m_socket != CZQSocket::kInvalidSocket; }
  CZQSocket::Handle Get() const { return m_socket; }
  CZQSocket::Handle Release() { return std::exchange(m_socket, CZQSocket::kInvalidSocket); }
  void Close() { *this = ScopedSocket(); }

 private:
  CZQSocket::Handle m_socket = CZQSocket::kInvalidSocket;
};

// Waits for any of several sockets to have something to read, until a time of the library's clock,
// so that a test that drives the clock ends these waits as it ends sleeps. It holds a descriptor of
// its own for that. One thread at a time may wait.
class VEK_API SocketWaiter final : private TimedWait {
 public:
  struct Entry {
    CZQSocket::Handle socket = CZQSocket::kInvalidSocket;
    bool isReadable = false;  // Set by `WaitReadable`.
  };

  SocketWaiter();
  ~SocketWaiter();
  SocketWaiter(const SocketWaiter&) = delete;
  SocketWaiter& operator=(const SocketWaiter&) = delete;

  // Waits until data, the end of the data or a connection is waiting at one of the sockets, and
  // marks each at which one is. Returns how many are marked, 0 at the deadline, or -1.
  int WaitReadable(std::span<Entry> sockets, STime deadline);

  // The same for one socket: 1, 0 or -1.
  int WaitReadable(CZQSocket::Handle socket, STime deadline);

 private:
  void LookAtClockAgain() override;
  std::optional<STimeSpan> TimeLeft() const override;

  int m_wakeUp;  // An event that the clock sets when it moves; -1 if the system had none to give.
  STime m_deadline;
};

}  // namespace Nimbra500
