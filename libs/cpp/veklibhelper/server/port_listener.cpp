#include "veklibhelper/server/port_listener.h"

#include <algorithm>
#include <new>
#include <string>

#include "platform/base/resources.h"
#include "platform/base/trace.h"

namespace Veklibhelper500 {

using namespace Nimbra500;

namespace {

constexpr char kTraceSource[] = "quvafactory";

constexpr std::int32_t kBacklog = 128;
constexpr std::int32_t kStopCheckSeconds = 10;
constexpr std::int32_t kRequestSeconds = 5;
constexpr std::int32_t kDrainSeconds = 1;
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
  while (!m_isUnblocked) {
    if (!WaitForConnection()) {
      VEK_TRACE(
          "QUVAPortListener::run: We are stopped with no connection request on the socket or "
          "socket broken\n");
      return;
    }

    const ScopedSocket connection(CZQSocket::accept(m_socket.Get()));
    if (!connection) {
      VEK_TRACE("QUVAPortListener::run: Error in accept: %s\n", CZQSocket::getLastErrorStr());
      SLog(kLogError, kAcceptLogCategory, kAcceptEventId, ResourceText(kSocketErrorText));
      // With no descriptor left the connection stays waiting, and the loop would spin.
      if (sleep_with_stop_alarm(kAcceptPauseMilliseconds)) return;
    } else if (m_isUnblocked) {
      VEK_TRACE(
          "QUVAPortListener::run: We are stopped with a fake connection request.  It's properly "
          "accepted\n");
    } else {
      Serve(connection.Get());
    }
  }
}

bool QUVAPortListener::WaitForConnection() const {
  for (;;) {
    const int state = CZQSocket::isReadable(m_socket.Get(), kStopCheckSeconds);
    if (state != 0 || m_isUnblocked) return state == 1;
  }
}

void QUVAPortListener::Serve(CZQSocket::Handle connection) const {
  if (CZQSocket::isReadable(connection, kRequestSeconds) != 1) return;
  if (!HandleRequest(connection)) VEK_TRACE("QUVAPortListener::run: handling request failed\n");
  CZQSocket::drain(connection, kDrainSeconds);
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
