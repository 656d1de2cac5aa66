#pragma once

#include "platform/broker/internal/omni.h"
#include "platform/broker/internal/servant_table.h"

namespace broker {

// Serves one request for the servant `id`, on the thread that omniORB gave it. Only omniORB's own
// exceptions come out, and it sends them to the caller.
void Dispatch(ServantId id, omniCallHandle& call, omniServant& gateway);

// When the process exits, new requests are refused and those under way get a moment to finish, so
// that their replies go out and they do not run into destroyed statics.
void StopUpcallsAtExit();

}  // namespace broker
