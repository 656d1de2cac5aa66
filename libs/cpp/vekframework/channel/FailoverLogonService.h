#pragma once

#include "vekframework/services/relogon.h"

namespace Veklibhelper500 {

// Logs a lost session on again without its user, over a confidential channel. It has no state, and
// is what every session uses from the moment that the library is loaded.
class FailoverLogonService : public IRelogon {
 public:
  // A token is "<central server>@<fail-over token>"; one without "@" is asserted and nothing is
  // sent. `uri` and `newToken` change only when the central server has granted a session.
  void logonWithToken(const Text& dxn, const Text& token, Text& uri, Text& newToken) override;
};

}  // namespace Veklibhelper500
