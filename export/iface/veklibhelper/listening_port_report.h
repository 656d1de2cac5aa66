#pragma once

#include <cstdint>

#include "platform/base/containers.h"
#include "platform/base/export.h"
#include "platform/base/string.h"
#include "platform/broker/orb.h"

namespace Veklibhelper500 {

// Collects the ports that a server got and failed to get, for one entry in the operator's log.
// Hosts are resolved as they are added. A family is 2 (IPv4), 23 (IPv6) or 0 (both). It takes no
// lock.
class VEK_API ListeningPortReport {
 public:
  // The display name starts as the environment variable TX_TRACE_PROCESS.
  ListeningPortReport();
  explicit ListeningPortReport(const Nimbra500::SWCharString& label);

  Nimbra500::SWCharString getLabel() const { return m_label; }
  void setLabel(const Nimbra500::SWCharString& label) { m_label = label; }
  Nimbra500::SWCharString getServerDisplayName() const { return m_serverDisplayName; }
  void setServerDisplayName(const Nimbra500::SWCharString& name) { m_serverDisplayName = name; }

  // On every name of this machine, in both families.
  void addPortAllocation(bool succeeded, std::uint16_t port);
  void addPortRangeAllocation(bool succeeded, std::uint16_t firstPort, std::uint16_t lastPort);

  // On every name of `host`, which is this machine if empty.
  void addPortAllocation(bool succeeded, const Nimbra500::SWCharString& host, std::uint16_t family,
                         std::uint16_t port);

  // Adds the endpoint of a CORBA_COMM_FAILURE as failed, and ignores any other exception.
  void addPortAllocation(const CORBA_SystemException& failure);

  // Add the adapter's acceptors, or the reference's addresses, as succeeded. A text that is no
  // reference is only asserted; one that is damaged after "IOR:" raises CORBA_MARSHAL.
  void addPortAllocationFromBOA(OBObjVar<CORBA_BOA> boa);
  void addPortAllocationFromIOR(const Nimbra500::SWCharString& ior);

  // Traces the report, and logs it if there is a display name. Failures make it an error if nothing
  // succeeded or the caller `isFailing`, and otherwise a warning.
  void emitReport(bool isFailing) const;

 private:
  // Texts of the form "host:port" or "host:first - last".
  struct Allocations {
    Nimbra500::ZQSet<Nimbra500::SWCharString> requested;
    Nimbra500::ZQSet<Nimbra500::SWCharString> resolved;
  };

  void initServerDisplayName();
  void addPortRangeAllocationInternal(bool succeeded, const Nimbra500::SWCharString& host,
                                      std::uint32_t family, std::uint16_t firstPort,
                                      std::uint16_t lastPort);

  Nimbra500::SWCharString m_serverDisplayName;
  Nimbra500::SWCharString m_label;
  Allocations m_succeeded;
  Allocations m_failed;
};

}  // namespace Veklibhelper500
