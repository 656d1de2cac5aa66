#pragma once

#include "platform/base/export.h"
#include "platform/base/ref_count.h"
#include "platform/base/string.h"
#include "vekframework/server_bags.h"

namespace Veklibhelper500 {

// A host's own rules for one service, which it gives to an AbstractNewServerHandler. Several
// threads may call it at once.
class VEK_API IServiceHandler : public Nimbra500::CRefCount {
 public:
  virtual bool isServiceAvailable(BagPtr& server, const Nimbra500::SWCharString& service) = 0;

  // If true, `selectServer` takes the place of the rotation wherever there is a choice.
  virtual bool isSelectServerSupported() = 0;

  // Null if none will do.
  virtual BagPtr selectServer(const BagSet& servers) = 0;
};

using ServiceHandlerPtr = Nimbra500::CSmartRefCountPtr<IServiceHandler>;

}  // namespace Veklibhelper500
