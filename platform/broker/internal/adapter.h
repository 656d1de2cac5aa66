#pragma once

// The listening side of omniORB. It knows one servant only, which stands for all of ours.

#include "platform/broker/internal/endpoints.h"
#include "platform/broker/internal/servant_table.h"

namespace broker {

// Does nothing if the process listens already. An endpoint that cannot be bound raises
// CORBA_COMM_FAILURE; the next call tries again, with the properties as they are then.
void StartListening();

// Where each protocol and family can be reached. Starts listening.
const std::vector<Endpoint>& ListeningAddresses();

// The reference under which requests reach the servant `id`. Starts listening, and lets omniORB
// find the id among its active objects, which spares each request a search of the adapter.
IOP_IOR MakeReference(ServantId id, const char* typeId);

// Ends what MakeReference began for `id`; its requests then end as those of an unknown id. Does
// nothing once the adapter has gone, at exit.
void WithdrawReference(ServantId id);

}  // namespace broker
