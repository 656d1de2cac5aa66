#pragma once

// What the handlers that know a server's services have in common.

#include <optional>

#include "platform/base/string.h"
#include "vekframework/QBSet.h"
#include "vekframework/location/server_calls.h"

namespace Veklibhelper500 {

// The bags in a cache of services for one server: all of them, or those of `service`. An empty
// cluster or server matches only itself.
BagSet ServicesOf(const QBSet& cache, const Nimbra500::SWCharString& cluster,
                  const Nimbra500::SWCharString& server,
                  const std::optional<Nimbra500::SWCharString>& service = std::nullopt);

// Runs `work` on the server's factory, and marks the server INVALID_FAILED if that cannot be
// reached. A refusal is only traced: the format gets the server's name, its IOR and the reason.
void AskForServices(const BagPtr& server, const char* refusalFormat, const FactoryWork& work);

}  // namespace Veklibhelper500
