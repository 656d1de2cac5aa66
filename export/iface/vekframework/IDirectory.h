#pragma once

#include "platform/base/export.h"
#include "platform/base/ref_count.h"
#include "platform/base/string.h"
#include "vekframework/ServerSpec.h"
#include "vekframework/server_bags.h"

namespace Veklibhelper500 {

// The session under which servers are looked up, which needs no logon.
inline constexpr char16_t kServerToServerUri[] = u"quva:iiop://;S2SDSCVRY=true";

// Where the handlers learn about servers. Several threads may call one directory at once.
class VEK_API IDirectory : public Nimbra500::CRefCount {
 public:
  // Gives a new bag for each server that matches `spec`. `selectList` names the wanted properties,
  // with commas between them; it goes into a query as it stands. If `nameIsPattern` is not 0, the
  // spec's name may hold the store's wildcards. Throws VEKFrameworkException.
  virtual void find(const ServerSpecPtr& spec, const Nimbra500::SWCharString& uri,
                    const Nimbra500::SWCharString& selectList, int nameIsPattern,
                    BagArray& out) = 0;
};

using DirectoryPtr = Nimbra500::CSmartRefCountPtr<IDirectory>;

}  // namespace Veklibhelper500
