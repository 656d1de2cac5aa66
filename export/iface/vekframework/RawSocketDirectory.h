#pragma once

#include "platform/base/export.h"
#include "platform/base/string.h"
#include "vekframework/IDirectory.h"

namespace Veklibhelper500 {

// Asks the IOR port of the spec's central server, and so works before any object store is known.
class VEK_API RawSocketDirectory : public IDirectory {
 public:
  // Replaces `out` by one bag, which holds the ZQ_SERVER_IOR of the factory of the spec's kind. A
  // host name that fails is tried again without its domain. Throws INVALID_PORT or IOR_FAILURE.
  void find(const ServerSpecPtr& spec, const Nimbra500::SWCharString& uri,
            const Nimbra500::SWCharString& selectList, int nameIsPattern, BagArray& out) override;
};

}  // namespace Veklibhelper500
