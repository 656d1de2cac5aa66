#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/export.h"
#include "platform/base/mutex.h"

// The process's broker settings. Any thread may use them. They are read as late as possible.
//
// At the first call or connection of a servant:
//   ooc.orb.add_iiop_connector   "false": make no plain connections
//   ooc.orb.connectionPool       stands in for OB_CONNECTIONPOOL_POLICY (see policy.h)
//   ooc.orb.client_timeout       seconds after which an idle outgoing connection is closed
//   ooc.orb.server_timeout       the same for incoming ones; 0 is never, for both
// When the first servant is connected:
//   ooc.boa.add_iiop_acceptor    "false": do not listen on IPv4
//   ooc.boa.add_iiop_acceptor6   "false": do not listen on IPv6
//   ooc.boa.port                 the port; by default the system chooses
//   ooc.boa.host                 the host that references name; an address is all that is bound
//   ooc.boa.numeric              "false": references name the host's name, not its addresses
class VEK_API OBProperties {
 public:
  // Never null and never destroyed.
  static OBProperties* instance();

  void setProperty(const std::string& name, const std::string& value);
  std::optional<std::string> getProperty(const std::string& name) const;

 private:
  OBProperties() = default;

  // Guards the values, which are copied out under it.
  mutable Nimbra500::Mutex m_mutex;
  std::map<std::string, std::string> m_values VEK_GUARDED_BY(m_mutex);
};
