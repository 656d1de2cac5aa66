#pragma once

#include "platform/base/export.h"

namespace Veklibhelper500 {

class VEK_API CORBA_Init {
 public:
  // Whether the process has an ORB now.
  static bool WasInitialized();

  // Copies the registry's chain of SOCKS proxies to the ORB property "ooc.orb.inboundSocksServer";
  // call it before the ORB is made. The value can hold passwords. The broker does not route through
  // the proxies, so a warning is logged when there are any.
  static void AddSocksProperty();
};

}  // namespace Veklibhelper500
