#pragma once

#include <cstdint>

#include "platform/base/export.h"
#include "platform/base/string.h"
#include "platform/broker/orb.h"

namespace Veklibhelper500 {

// The address and port from which the request came that this thread is serving: a dotted quad, or
// IPv6 text. False, with both left alone, outside a remote request. Never throws.
VEK_API bool GetClientIP(CORBA_ORB* orb, Nimbra500::SWCharString& ip, std::uint16_t& port);

// A new reference to `object` whose calls raise CORBA_NO_RESPONSE after `timeout` milliseconds (0
// is never), as do those of whatever is narrowed from it. `object` keeps its own limit. Nil and
// local objects come back as they are.
VEK_API OBObjVar<CORBA_Object> SetTimeoutOnRemoteObject(OBObjVar<CORBA_Object> object,
                                                        OBObjVar<CORBA_ORB> orb,
                                                        std::uint32_t timeout);

}  // namespace Veklibhelper500
