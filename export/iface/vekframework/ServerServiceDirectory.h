#pragma once

#include "platform/base/export.h"
#include "platform/base/string.h"
#include "vekframework/RawDXNDirectory.h"

namespace Veklibhelper500 {

// The service objects in the object store of the spec's central server.
class VEK_API ServerServiceDirectory : public RawDXNDirectory {
 public:
  // Appends all of them to `out`, in order of name, whatever server the spec names. There may be
  // none.
  void find(const ServerSpecPtr& spec, const Nimbra500::SWCharString& uri,
            const Nimbra500::SWCharString& selectList, int nameIsPattern, BagArray& out) override;
};

}  // namespace Veklibhelper500
