#include "platform/broker/internal/endpoints.h"

#include <arpa/inet.h>

#include <limits>

#include "platform/broker/internal/engine.h"
#include "platform/broker/properties.h"

namespace broker {
namespace {

// 0 for a name.
CORBA_UShort FamilyOf(const std::string& host) {
  in6_addr address;
  if (inet_pton(AF_INET, host.c_str(), &address) == 1) return kFamilyIPv4;
  return host.find(':') != std::string::npos ? kFamilyIPv6 : 0;
}

CORBA_UShort PortProperty(const std::string& property) {
  if (OBProperties::instance()->getProperty(property).value_or("").empty()) return 0;
  const auto port = NumberProperty(property);
  if (!port || *port > std::numeric_limits<CORBA_UShort>::max()) {
    throw CORBA_INITIALIZE(property + " is not a port number");
  }
  return static_cast<CORBA_UShort>(*port);
}

// `prefix` begins the names of the transport's properties "host", "port" and "numeric".
void AddTransport(ListeningPlan& plan, const std::string& transport, const std::string& prefix,
                  bool ipv4, bool ipv6) {
  const std::string host = OBProperties::instance()->getProperty(prefix + "host").value_or("");
  const CORBA_UShort port = PortProperty(prefix + "port");

  if (const CORBA_UShort family = FamilyOf(host)) {
    if (family == kFamilyIPv4 ? ipv4 : ipv6)
      plan.endpoints.push_back({transport, host, port, family});
    plan.publish = "addr";
    return;
  }

  if (ipv4) {
    plan.endpoints.push_back({transport, ipv6 ? "" : "0.0.0.0", port, kFamilyIPv4});
  } else if (ipv6) {
    plan.endpoints.push_back({transport, "::", port, kFamilyIPv6});
  }
  if (!host.empty()) {
    plan.publish = "giop:" + transport + ":" + host + ":";
  } else {
    plan.publish = IsSwitchedOff(prefix + "numeric") ? "hostname" : "ipv4,ipv6";
  }
}

}  // namespace

std::string Endpoint::Uri() const {
  const std::string address = family == kFamilyIPv6 ? "[" + host + "]" : host;
  return "giop:" + transport + ":" + address + ":" + (port == 0 ? "" : std::to_string(port));
}

ListeningPlan PlanListening() {
  ListeningPlan plan;
  AddTransport(plan, "tcp", "ooc.boa.", !IsSwitchedOff("ooc.boa.add_iiop_acceptor"),
               !IsSwitchedOff("ooc.boa.add_iiop_acceptor6"));
  return plan;
}

}  // namespace broker
