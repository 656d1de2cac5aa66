#pragma once

#include "platform/base/export.h"
#include "platform/base/ref_count.h"
#include "platform/base/string.h"

namespace Veklibhelper500 {

// Logs a lost session on again without its user, over a confidential channel. Managed sessions do
// that by themselves. It has no state, and needs the service manager.
class VEK_API FailoverLogonService : public Nimbra500::CRefCount {
 public:
  using Text = Nimbra500::SWCharString;

  // A token is "<central server>@<fail-over token>"; one without "@" is asserted and nothing is
  // sent. `uri` is the lost session's. It and `newToken` change only when `dxn` has granted a new
  // one. A server's wish to be asked later or elsewhere (10521) arrives as the VEK_vek_abuse
  // itself, any other failure as VEKFrameworkException.
  void logonWithToken(const Text& dxn, const Text& token, Text& uri, Text& newToken);
};

}  // namespace Veklibhelper500
