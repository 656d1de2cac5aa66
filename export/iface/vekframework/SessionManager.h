#pragma once

#include "platform/base/export.h"
#include "platform/base/ref_count.h"
#include "platform/base/string.h"

namespace Veklibhelper500 {

// What a server gives for the URI and the token when it asks for a service in its own name, with no
// user logged on.
class VEK_API IServerSession : public Nimbra500::CRefCount {
 public:
  Nimbra500::SWCharString getUserURI() const;
  Nimbra500::SWCharString getLogonToken() const;
};

class VEK_API SessionManager {
 public:
  // A new object each time. They all answer alike.
  static Nimbra500::CSmartRefCountPtr<IServerSession> getServerSession();
};

}  // namespace Veklibhelper500
