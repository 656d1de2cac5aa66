#pragma once

#include "platform/broker/internal/omni.h"

namespace broker {

class Delegate;

// Serves one request for the servant of `delegate`, on the thread that omniORB gave it. Only
// omniORB's own exceptions come out, and it sends them to the caller.
void Dispatch(Delegate& delegate, omniCallHandle& call);

// Refuses new requests from now on, and gives those under way a moment to finish. False if one
// still runs then, on this thread or another.
bool DrainUpcalls();

}  // namespace broker
