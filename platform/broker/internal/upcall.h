#pragma once

#include "platform/broker/internal/omni.h"
#include "platform/broker/internal/servant_table.h"

namespace broker {

// Serves one request for the servant `id`, on the thread that omniORB gave it. Only omniORB's own
// exceptions come out, and it sends them to the caller.
void Dispatch(ServantId id, omniCallHandle& call, omniServant& gateway);

// Refuses new requests from now on, and gives those under way a moment to finish. False if one
// still runs then, on this thread or another.
bool DrainUpcalls();

}  // namespace broker
