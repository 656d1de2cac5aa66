#pragma once

#include "platform/broker/orb.h"

namespace Veklibhelper500 {

struct ClientBroker {
  CORBA_ORB_var orb;
  CORBA_BOA_var boa;
};

// The process's ORB and adapter. A host that has an ORB already keeps its own settings. Otherwise
// they come from the registry key "YUB", with the transports' options and these values:
//
//   NumericIP               "false" puts the host's name into references, not its addresses
//   IPv4Server, IPv6Server  "false" keeps the process from listening on that family
//   ConnectionPool          the most connections to one server, without SSL: up to 100, else 5
//   ConnectionTimeout       milliseconds for a call: 0 for no limit or at least 30000, else 600000
//   ThreadPoolSize          12 to 150, else 32; absent or 0 gives each request its own thread
//
// Throws what the stages of OCI_Config throw.
ClientBroker OpenClientBroker();

}  // namespace Veklibhelper500
