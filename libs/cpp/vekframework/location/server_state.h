#pragma once

// What the bag of a server says about its fitness. Nothing here takes the bag's lock to read.

#include <cstdint>

#include "vekframework/location/bag_access.h"
#include "vekframework/server_bags.h"

namespace Veklibhelper500 {

// What the directory says. A server is not enabled if that is silent on the matter.
bool IsReportedAlive(const BagPtr& server);
bool IsReportedEnabled(const BagPtr& server);

// False for a bag that has no validity yet.
bool HasValidity(const BagPtr& server, int validity);
void SetValidity(const BagPtr& server, int validity);

// The present value for ZQ_SERVER_TIMESTAMP.
std::int32_t CurrentStamp();

// Right across a wrap of the stamps. A bag without one is older than anything.
bool IsOlderThan(const BagPtr& server, std::uint32_t milliseconds, std::int32_t now);

}  // namespace Veklibhelper500
