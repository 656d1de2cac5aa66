#pragma once

// The listening side of omniORB.

#include "platform/broker/internal/delegate.h"
#include "platform/broker/internal/endpoints.h"
#include "platform/broker/ior.h"

namespace broker {

// Does nothing if the process listens already. An endpoint that cannot be bound raises
// CORBA_COMM_FAILURE; the next call tries again, with the properties as they are then.
void StartListening();

// Where each protocol and family can be reached. Starts listening.
const std::vector<Endpoint>& ListeningAddresses();

struct Activation {
  IOP_IOR ior;
  PortableServer::ObjectId id;
};

// Enters `delegate` in omniORB's table of active objects, under an id that omniORB counts up (an id
// comes back only after four billion others), and gives the reference that reaches it. Starts
// listening.
Activation Activate(Delegate& delegate);

// Takes the id out of the table; its requests then end as those of an unknown id, with
// CORBA_OBJECT_NOT_EXIST. Does nothing once the adapter has gone, at exit.
void Deactivate(const PortableServer::ObjectId& id);

}  // namespace broker
