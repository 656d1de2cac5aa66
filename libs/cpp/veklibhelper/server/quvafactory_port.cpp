// The factory's request port: which listeners it gets, and what the operator is told.

#include "platform/base/resources.h"
#include "platform/base/socket.h"
#include "veklibhelper/listening_port_report.h"
#include "veklibhelper/quvafactory.h"
#include "veklibhelper/server/port_listener.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;

constexpr char kTraceSource[] = "quvafactory";

constexpr std::uint32_t kSocketErrorText = 46301;
constexpr std::uint32_t kPortInUseText = 49600;
constexpr std::uint32_t kReportLabelText = 65285;

constexpr char kNoListener[] = "Fail to create socket or bind to port ";

const char* NameOf(std::uint16_t family) { return family == CZQSocket::kIPv4 ? "IPv4" : "IPv6"; }

[[noreturn]] void FailToListen(const ListeningPortReport& report, std::uint32_t text,
                               NarrowText detail, std::uint16_t port) {
  report.emitReport(true);
  throw QUVASimpleFactoryException(QUVASimpleFactoryException::ERR_Socket, ResourceText(text),
                                   SWCharString() << detail << port);
}

// A listener that gets no thread is simply not alive afterwards.
void TryStart(QUVAPortListener& listener) {
  try {
    listener.start();
  } catch (const Uvo1001206::JTCSystemCallException& error) {
    VEK_ASSERT(false, "QUVASimpleFactory::startServer: no listener thread: %1", error.what());
  }
}

}  // namespace

void QUVASimpleFactory::OpenRequestPort() {
  ListeningPortReport report(ResourceText(kReportLabelText));
  if (CZQSocket::is_port_in_use(true, {}, m_requestPort)) {
    report.addPortAllocation(false, m_requestPort);
    FailToListen(report, kPortInUseText, "Port is in use: ", m_requestPort);
  }

  BindListeners(report);
  DropUnrequestedListener(report);
  StartListeners();

  for (Stack* stack : {&m_ipv4, &m_ipv6}) {
    if (!stack->listener) continue;
    const bool isAlive = stack->listener->isAlive();
    if (!isAlive) stopListener(*stack);
    report.addPortAllocation(isAlive, stack->interface, stack->family, m_requestPort);
  }
  if (!m_ipv4.listener && !m_ipv6.listener) {
    FailToListen(report, kSocketErrorText, kNoListener, m_requestPort);
  }
  report.emitReport(false);
}

void QUVASimpleFactory::BindListeners(ListeningPortReport& report) {
  const SWCharString ior = ToSWCharString(CORBA_String_var(m_orb->object_to_string(this)).view());
  VEK_TRACE("before create socket");
  for (Stack* stack : {&m_ipv6, &m_ipv4}) {
    if (!createSocketThread(*stack, ior)) stopListener(*stack);
  }

  const bool bothFailed = !m_ipv4.listener && !m_ipv6.listener;
  for (const Stack* stack : {&m_ipv4, &m_ipv6}) {
    if (stack->listener) continue;
    if (!bothFailed) VEK_TRACE("%1 not okay", NameOf(stack->family));

    // Many machines lack a family, which is no failure unless it was asked for.
    if (bothFailed || !stack->interface.empty()) {
      report.addPortAllocation(false, stack->interface, stack->family, m_requestPort);
    }
  }
  if (bothFailed) FailToListen(report, kSocketErrorText, kNoListener, m_requestPort);
}

// An interface for one family alone must not leave the other open on every address.
void QUVASimpleFactory::DropUnrequestedListener(const ListeningPortReport& report) {
  if (m_ipv4.interface.empty() == m_ipv6.interface.empty()) return;
  Stack& unrequested = m_ipv4.interface.empty() ? m_ipv4 : m_ipv6;
  const Stack& requested = m_ipv4.interface.empty() ? m_ipv6 : m_ipv4;

  VEK_TRACE(
      "Not starting an %1 listener because the interface for an %2 stack was explicitly specified. "
      "An interface must be explicitly specified for the %1 to be listened on.",
      NameOf(unrequested.family), NameOf(requested.family));
  stopListener(unrequested);
  if (!requested.listener) {
    FailToListen(
        report, kSocketErrorText,
        FormatText("Fail to create socket or bind with %1 to port ", NameOf(requested.family)),
        m_requestPort);
  }
}

// A loopback listener beside one that other machines can reach is not started.
void QUVASimpleFactory::StartListeners() {
  if (!m_ipv4.listener || !m_ipv6.listener) {
    const Stack& only = m_ipv4.listener ? m_ipv4 : m_ipv6;
    VEK_TRACE("Starting listener for %1\n", NameOf(only.family));
    TryStart(*only.listener);
  } else if (m_ipv4.listener->isLoopback() && m_ipv6.listener->isLoopback()) {
    VEK_TRACE("Starting listener for IPv4 and IPv6\n");
    TryStart(*m_ipv4.listener);
    TryStart(*m_ipv6.listener);
  } else {
    for (const Stack* stack : {&m_ipv4, &m_ipv6}) {
      if (stack->listener->isLoopback()) continue;
      VEK_TRACE("Starting listener for %1 (not loopback)\n", NameOf(stack->family));
      TryStart(*stack->listener);
    }
  }
}

bool QUVASimpleFactory::createSocketThread(Stack& stack, const SWCharString& ior) const {
  try {
    stack.listener = MakeRef<QUVAPortListener>(m_name, ior, stack.interface, stack.family,
                                               m_requestPort, m_kind);
    return stack.listener->bindAndListen();
  } catch (const std::bad_alloc&) {
    stack.listener = nullptr;
    return false;
  }
}

void QUVASimpleFactory::stopListener(Stack& stack) {
  if (stack.listener) stack.listener->StopAndClose();
  stack.listener = nullptr;
}

}  // namespace Veklibhelper500
