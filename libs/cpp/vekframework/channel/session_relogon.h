#pragma once

#include "vekframework/services/relogon.h"

namespace Veklibhelper500 {

// A relogon that opens a confidential channel to the chosen central server and logs on there with
// the session's token. What the library installs for its sessions.
RelogonPtr MakeSessionRelogon();

}  // namespace Veklibhelper500
