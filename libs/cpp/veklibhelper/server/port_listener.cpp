#include "veklibhelper/server/port_listener.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "platform/base/resources.h"
#include "platform/base/trace.h"

namespace Veklibhelper500 {

using namespace Nimbra500;

namespace {

constexpr char kTraceSource[] = "quvafactory";

constexpr std::int32_t kBacklog = 128;
// Beyond this many, a new connection drops the oldest, as a peer could otherwise take every
// descriptor.
constexpr std::size_t kMostConnections = kBacklog;
constexpr STimeSpan kStopCheck = STimeSpan::FromSeconds(10);
constexpr STimeSpan kRequestTime = STimeSpan::FromSeconds(5);
// How long an answered peer may take to close before the connection is closed under it.
constexpr STimeSpan kDrainTime = STimeSpan::FromSeconds(1);
constexpr std::int32_t kUnblockSeconds = 2;
constexpr std::int64_t kAcceptPauseMilliseconds = 1000;

constexpr std::int32_t kAcceptLogCategory = 13;
constexpr std::uint32_t kAcceptEventId = 34200;
constexpr std::uint32_t kSocketErrorText = 46301;

bool EqualIgnoringAsciiCase(std::string_view left, std::string_view right) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
  return std::ranges::equal(left, right, {}, lower, lower);
}

bool SendWithLength(CZQSocket::Handle connection, std::string_view text) {
  std::string field;
  for (const int shift : {24, 16, 8, 0}) field += static_cast<char>(text.size() >> shift);
  field += text;
  return CZQSocket::send(connection, field.data(), field.size()) == std::ssize(field);
}

}  // namespace

QUVAPortListener::QUVAPortListener(SWCharString name, SWCharString ior, SWCharString interfaceName,
                                   std::uint16_t family, std::uint16_t port, SWCharString kind)
    : TerminatingThread("QUVAPortListener"),
      m_name(ToSAnsiString(name)),
      m_ior(ToSAnsiString(ior)),
      m_kind(ToSAnsiString(kind)),
      m_interface(std::move(interfaceName)),
      m_family(family),
      m_port(port) {}

bool QUVAPortListener::bindAndListen() {
  VEK_ASSERT(m_port > 0, ReportedAs("m_port>0"));
  VEK_TRACE("QUVAPortListener: %1 <%2> listening on port %3 now!\n", m_name, m_kind, m_port);

  CZQSocket::SocketAddress address;
  CZQSocket::setAny(address, m_family);
  if (!m_interface.empty() && !CZQSocket::gethostbyname(m_interface, m_family, address)) {
    VEK_TRACE("QUVAPortListener::run: Error in getting IP addr of host %1.  Error: %2\n",
              m_interface, CZQSocket::getLastErrorStr());
    return false;
  }
  CZQSocket::setPort(address, m_port);

  const auto fail = [](const char* step) {
    VEK_TRACE("QUVAPortListener::run: %s: %s\n", step, CZQSocket::getLastErrorStr());
    return false;
  };
  VEK_TRACE("QUVAPortListener::run: create socket\n");
  ScopedSocket socket(CZQSocket::socket(m_family));
  if (!socket) return fail("Error in creating socket");
  if (CZQSocket::bind(socket.Get(), address) != 0) return fail("CZQSocket::bind() failed");
  if (CZQSocket::listen(socket.Get(), kBacklog) != 0) return fail("CZQSocket::listen() failed");

  m_socket = std::move(socket);
  m_isLoopback = !m_interface.empty() &&
                 (m_family == CZQSocket::kIPv4 ? CZQSocket::isLoopbackIPv4(m_interface)
                                               : CZQSocket::isLoopbackIPv6(m_interface));
  return true;
}

void QUVAPortListener::run() {
  try {
    AcceptConnections();
  } catch (...) {
    VEK_TRACE("QUVAPortListener::run(): caught an unknown exception!\n");
  }
  CloseSocket();
  VEK_TRACE("<--- QUVAPortListener::run()\n");
}

void QUVAPortListener::AcceptConnections() {
  SocketWaiter waiter;
  Connections connections;
  std::vector<SocketWaiter::Entry> sockets;
  while (!m_isUnblocked) {
    STime deadline = STime::GetCurrentTime() + kStopCheck;
    sockets.assign(1, {m_socket.Get()});
    for (const Connection& connection : connections) {
      sockets.push_back({connection.socket.Get()});
      deadline = std::min(deadline, connection.deadline);
    }

    const int ready = waiter.WaitReadable(sockets, deadline);
    if (ready < 0 || (ready == 0 && m_isUnblocked)) {
      VEK_TRACE(
          "QUVAPortListener::run: We are stopped with no connection request on the socket or "
          "socket broken\n");
      return;
    }
    for (std::size_t i = 0; i < connections.size(); ++i) {
      if (sockets[i + 1].isReadable) Serve(connections[i]);
    }
    const STime now = STime::GetCurrentTime();
    std::erase_if(connections, [now](const Connection& connection) {
      return !connection.socket || connection.deadline <= now;
    });
    if (sockets.front().isReadable && !AcceptOne(connections)) return;
  }
}

// False when the loop is to end.
bool QUVAPortListener::AcceptOne(Connections& connections) {
  ScopedSocket connection(CZQSocket::accept(m_socket.Get()));
  if (!connection) {
    VEK_TRACE("QUVAPortListener::run: Error in accept: %s\n", CZQSocket::getLastErrorStr());
    SLog(kLogError, kAcceptLogCategory, kAcceptEventId, ResourceText(kSocketErrorText));
    // With no descriptor left the connection stays waiting, and the loop would spin.
    return !sleep_with_stop_alarm(kAcceptPauseMilliseconds);
  }
  if (m_isUnblocked) {
    VEK_TRACE(
        "QUVAPortListener::run: We are stopped with a fake connection request.  It's properly "
        "accepted\n");
    return false;
  }
  if (connections.size() == kMostConnections) connections.pop_front();
  connections.push_back({std::move(connection), STime::GetCurrentTime() + kRequestTime});
  return true;
}

// Answers a request that has come, or reads on after the answer until the peer closes.
void QUVAPortListener::Serve(Connection& connection) const {
  const CZQSocket::Handle socket = connection.socket.Get();
  if (connection.isAnswered) {
    char discarded[4096];
    if (CZQSocket::recv(socket, discarded, sizeof discarded) <= 0) connection.socket.Close();
    return;
  }
  if (!HandleRequest(socket)) VEK_TRACE("QUVAPortListener::run: handling request failed\n");
  // Closing with unread input would reset the connection and could cost the peer its answer.
  connection.isAnswered = true;
  connection.deadline = STime::GetCurrentTime() + kDrainTime;
  if (CZQSocket::shutdown(socket, CZQSocket::Direction::kSend) != 0) connection.socket.Close();
}

bool QUVAPortListener::HandleRequest(CZQSocket::Handle connection) const try {
  // The request has no length and no end mark, so one receive is all that can be waited for.
  std::string request(m_kind.size(), '\0');
  const std::int64_t count = CZQSocket::recv(connection, request.data(), request.size());
  if (count < 0) {
    VEK_TRACE("QUVAPortListener::HandleRequest: Error in recv: %s\n", CZQSocket::getLastErrorStr());
    return false;
  }
  request.resize(static_cast<std::size_t>(count));
  if (!EqualIgnoringAsciiCase(request, m_kind)) {
    VEK_TRACE(
        "QUVAPortListener::HandleRequest: Request for factory of kind '%s' is received.  But "
        "supported kind is '%s'\n",
        request.c_str(), m_kind);
    return false;
  }

  if (!SendWithLength(connection, m_ior)) {
    VEK_TRACE("QUVAPortListener::HandleRequest: Error in send: %s\n", CZQSocket::getLastErrorStr());
    return false;
  }
  if (!SendWithLength(connection, m_name)) {
    VEK_TRACE("QUVAPortListener::HandleRequest: Error in send: %s", CZQSocket::getLastErrorStr());
    return false;
  }
  return true;
} catch (const std::bad_alloc&) {
  return false;
}

void QUVAPortListener::unblock() {
  std::lock_guard lock(m_closeMutex);
  m_isUnblocked = true;
  if (!m_socket) return;

  const ScopedSocket socket(CZQSocket::socket(m_family));
  if (!socket) {
    VEK_TRACE("QUVAPortListener::unblock: Fail to unblock due to socket creation failure\n");
    return;
  }
  const auto connect = [&](const HostText& host) {
    return CZQSocket::connectEx(socket.Get(), host, m_port, m_family, kUnblockSeconds) == 0;
  };
  const bool connected =
      connect(m_interface) || connect(m_family == CZQSocket::kIPv4 ? "127.0.0.1" : "::1");
  if (VEK_ASSERT(connected,
                 "QUVAPortListener::unblock: Fail to unblock listening due to connect failure\n")) {
    VEK_TRACE(
        "QUVAPortListener::unblock: Successfully faked connection to listening socket to "
        "unblock\n");
  }
}

void QUVAPortListener::StopAndClose() {
  if (isAlive()) {
    unblock();
    stop();
    VEK_TRACE("ZQHello: waiting for socket thread to terminate!\n");
  }
  join();
  CloseSocket();
}

void QUVAPortListener::CloseSocket() {
  std::lock_guard lock(m_closeMutex);
  m_socket.Close();
}

}  // namespace Veklibhelper500
