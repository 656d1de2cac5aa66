#include "platform/broker/internal/endpoints.h"

#include <arpa/inet.h>

#include <algorithm>
#include <limits>

#include "platform/base/number_text.h"
#include "platform/broker/internal/engine.h"
#include "platform/broker/internal/ipv6_only.h"
#include "platform/broker/internal/ssl_transport.h"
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

void Add(ListeningPlan& plan, Endpoint endpoint, const std::string& publish) {
  plan.endpoints.push_back(std::move(endpoint));
  plan.publish += (plan.publish.empty() ? "" : ",") + publish;
}

// `prefix` begins the names of the transport's properties "host", "port" and "numeric".
void AddTransport(ListeningPlan& plan, const std::string& transport, const std::string& prefix,
                  bool ipv4, bool ipv6) {
  if (!ipv4 && !ipv6) return;
  const std::string host = OBProperties::instance()->getProperty(prefix + "host").value_or("");
  const CORBA_UShort port = PortProperty(prefix + "port");

  if (const CORBA_UShort family = FamilyOf(host)) {
    if (family == kFamilyIPv4 ? ipv4 : ipv6) Add(plan, {transport, host, port, family}, "addr");
    return;
  }

  std::string publish = IsSwitchedOff(prefix + "numeric") ? "hostname" : "ipv4,ipv6";
  if (!host.empty()) publish = "giop:" + transport + ":" + host + ":";
  if (ipv4) {
    Add(plan, {transport, ipv6 ? "" : "0.0.0.0", port, kFamilyIPv4}, publish);
  } else {
    Add(plan, {kIpv6OnlyTransport, "::", port, kFamilyIPv6}, publish);
  }
}

}  // namespace

std::string Endpoint::Uri() const {
  const std::string address = family == kFamilyIPv6 ? "[" + host + "]" : host;
  return "giop:" + transport + ":" + address + ":" + (port == 0 ? "" : std::to_string(port));
}

std::optional<Endpoint> Endpoint::Parse(std::string_view uri) {
  constexpr std::string_view kScheme = "giop:";
  if (!uri.starts_with(kScheme)) return std::nullopt;
  uri.remove_prefix(kScheme.size());

  const std::size_t first = uri.find(':');
  const std::size_t last = uri.rfind(':');
  CORBA_UShort port = 0;
  if (first == last || !Nimbra500::StringConvToInteger(uri.substr(last + 1), port)) {
    return std::nullopt;
  }
  std::string host(uri.substr(first + 1, last - first - 1));
  std::erase_if(host, [](char c) { return c == '[' || c == ']'; });
  return Endpoint{std::string(uri.substr(0, first)), host, port, FamilyOf(host)};
}

std::vector<Endpoint> ListeningPlan::Acceptors(std::vector<Endpoint> known) const {
  // Where there is a name, references give it in place of the addresses.
  std::ranges::stable_partition(known, [](const Endpoint& place) { return place.family == 0; });

  std::vector<Endpoint> acceptors;
  for (const Endpoint& bound : endpoints) {
    for (const CORBA_UShort family : {kFamilyIPv4, kFamilyIPv6}) {
      if (!bound.host.empty() && bound.family != family) continue;
      const auto named = std::ranges::find_if(known, [&](const Endpoint& place) {
        return place.IsSsl() == bound.IsSsl() && (place.family == family || place.family == 0);
      });
      if (named != known.end()) acceptors.emplace_back(*named).family = family;
    }
  }
  return acceptors;
}

ListeningPlan PlanListening() {
  ListeningPlan plan;
  AddTransport(plan, "tcp", "ooc.boa.", !IsSwitchedOff("ooc.boa.add_iiop_acceptor"),
               !IsSwitchedOff("ooc.boa.add_iiop_acceptor6"));
  if (HasSslTransport() && !IsSwitchedOff("ooc.fssl.add_fssl_acceptor")) {
    AddTransport(plan, "ssl", "ooc.fssl.", true, true);
  }
  return plan;
}

}  // namespace broker
