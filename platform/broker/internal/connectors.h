#pragma once

// Which transports outgoing calls may use.

#include <optional>
#include <string>

#include "platform/broker/ior.h"

class cdrStream;

namespace broker {

// Those that the properties allow, SSL first, in the form of an omniORB transport rule.
std::string ChooseConnectors();

// The protocol policy, which narrows that choice from the next call on.
void RequireProtocol(std::optional<IOP_ProfileId> protocol);

// Once, after omniORB has started: new connections keep to the policy, or the next address is
// tried.
void InstallConnectionHook();

// Raises CORBA_COMM_FAILURE if `request` would use an open connection that the policy rules out.
void CheckProtocol(cdrStream& request);

}  // namespace broker
