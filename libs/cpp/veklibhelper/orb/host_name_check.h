#pragma once

namespace Veklibhelper500 {

// Warns when this machine's name and its canonical name do not lead to the same addresses: peers
// that are given the one may then fail to reach a server known by the other.
void CheckHostName();

}  // namespace Veklibhelper500
