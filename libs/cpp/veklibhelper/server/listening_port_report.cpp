#include "veklibhelper/listening_port_report.h"

#include <list>
#include <vector>

#include "platform/base/environment.h"
#include "platform/base/resources.h"
#include "platform/base/socket.h"
#include "platform/base/string_helper.h"
#include "platform/base/trace.h"
#include "veklibhelper/boametrics.h"
#include "veklibhelper/parseior.h"

namespace Veklibhelper500 {

using namespace Nimbra500;

namespace {

constexpr char kTraceSource[] = "quvafactory";

constexpr std::uint32_t kHeaderText = 65280;
constexpr std::uint32_t kRequestedText = 65281;
constexpr std::uint32_t kResolvedText = 65282;
constexpr std::uint32_t kFailedText = 65283;

constexpr std::int32_t kReportLogCategory = 2;
constexpr std::uint32_t kReportEventId = 33000;

SWCharString AllocationText(const SWCharString& host, std::uint16_t firstPort,
                            std::uint16_t lastPort) {
  SWCharString text = CZQSocket::appendPort(host, firstPort);
  if (lastPort > firstPort) text << u" - " << lastPort;
  return text;
}

void AppendLine(SWCharString& report, std::uint32_t textId, const ZQSet<SWCharString>& items) {
  report << u'\n' << ResourceText(textId, SStringHelper::convertSetToString(items));
}

}  // namespace

ListeningPortReport::ListeningPortReport() : ListeningPortReport(SWCharString()) {}

ListeningPortReport::ListeningPortReport(const SWCharString& label) : m_label(label) {
  initServerDisplayName();
}

void ListeningPortReport::initServerDisplayName() {
  m_serverDisplayName = SEnv::GetEnv(u"TX_TRACE_PROCESS");
  VEK_TRACE("Server display name is = \"%1\"", m_serverDisplayName);
}

void ListeningPortReport::addPortAllocation(bool succeeded, std::uint16_t port) {
  addPortRangeAllocation(succeeded, port, port);
}

void ListeningPortReport::addPortRangeAllocation(bool succeeded, std::uint16_t firstPort,
                                                 std::uint16_t lastPort) {
  for (const SWCharString& name : CZQSocket::gethostnames()) {
    addPortRangeAllocationInternal(succeeded, name, CZQSocket::kAnyFamily, firstPort, lastPort);
  }
}

void ListeningPortReport::addPortAllocation(bool succeeded, const SWCharString& host,
                                            std::uint16_t family, std::uint16_t port) {
  ZQArray<SWCharString> names = CZQSocket::gethostnames(host);
  if (names.empty()) names.push_back(host);
  for (const SWCharString& name : names) {
    addPortRangeAllocationInternal(succeeded, name, family, port, port);
  }
}

void ListeningPortReport::addPortAllocation(const CORBA_SystemException& failure) {
  if (const auto* endpoint = dynamic_cast<const CORBA_COMM_FAILURE*>(&failure)) {
    addPortAllocation(false, ToSWCharString(endpoint->host()), endpoint->family(),
                      endpoint->port());
  }
}

void ListeningPortReport::addPortAllocationFromBOA(OBObjVar<CORBA_BOA> boa) {
  if (!VEK_ASSERT(!CORBA_is_nil(boa), ReportedAs("0"))) return;
  std::vector<IPAddress> addresses;
  GetBOAHostAndPort(boa, addresses);
  for (const IPAddress& address : addresses) {
    addPortRangeAllocationInternal(true, address.getHost(), address.getFamily(), address.getPort(),
                                   address.getPort());
  }
}

void ListeningPortReport::addPortAllocationFromIOR(const SWCharString& ior) {
  std::list<CZQSocket::Address> addresses;
  try {
    ParseIOR(ToSAnsiString(ior).c_str(), addresses);
  } catch (const CORBA_INV_OBJREF&) {
    VEK_ASSERT(0);
    return;
  }
  for (const auto& [host, port, family] : addresses) {
    addPortRangeAllocationInternal(true, ToSWCharString(host), family, port, port);
  }
}

void ListeningPortReport::addPortRangeAllocationInternal(bool succeeded, const SWCharString& host,
                                                         std::uint32_t family,
                                                         std::uint16_t firstPort,
                                                         std::uint16_t lastPort) {
  ZQArray<SWCharString> addresses;
  if (!CZQSocket::getipaddresses(host, addresses, static_cast<std::uint16_t>(family)) &&
      host.empty()) {
    return;
  }
  if (family != CZQSocket::kAnyFamily && family != CZQSocket::kIPv4 && family != CZQSocket::kIPv6) {
    VEK_ASSERT(false, "Unrecognized family code. family = %1", family);
    return;
  }

  Allocations& allocations = succeeded ? m_succeeded : m_failed;
  allocations.requested.insert(AllocationText(host, firstPort, lastPort));
  for (const SWCharString& address : addresses) {
    allocations.resolved.insert(AllocationText(address, firstPort, lastPort));
  }
}

void ListeningPortReport::emitReport(bool isFailing) const {
  const bool hasSuccesses = !m_succeeded.requested.empty();
  const bool hasFailures = !m_failed.requested.empty();
  VEK_ASSERT(hasSuccesses || hasFailures, "There are no port allocations to report.");

  SWCharString report = ResourceText(kHeaderText, m_serverDisplayName) << u'\n' << m_label;
  std::int32_t level = kLogInformation;
  if (hasSuccesses) {
    AppendLine(report, kRequestedText, m_succeeded.requested);
    AppendLine(report, kResolvedText, m_succeeded.resolved);
  }
  if (hasFailures) {
    ZQSet<SWCharString> failures = m_failed.requested;
    failures.insert(m_failed.resolved.begin(), m_failed.resolved.end());
    AppendLine(report, kFailedText, failures);
    level = hasSuccesses && !isFailing ? kLogWarning : kLogError;
  }

  VEK_TRACE("Port Allocation Report: %1", report);
  if (!m_serverDisplayName.empty()) SLog(level, kReportLogCategory, kReportEventId, report);
}

}  // namespace Veklibhelper500
