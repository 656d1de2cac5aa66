#pragma once

// Takes the objects of the model out of a configuration message, where each kind has an array.
//
// A result is a copy that shares its cells with the message, so the message may be changed or
// destroyed afterwards. It is null if the message has no such object. `o_error` tells whether the
// array is no bag or has no count; every fault is reported as an assertion.

#include "veklibhelper/zqconfig_types.h"

namespace Veklibhelper500 {

// The one member of the array. Null also if there are several.
ZQConfigBagPtr ExtractEnterpriseNode(const CWireObject& message, bool& o_error);
ZQConfigBagPtr ExtractInstall(const CWireObject& message, bool& o_error);
ZQConfigBagPtr ExtractServer(const CWireObject& message, bool& o_error);
ZQConfigBagPtr ExtractServiceContainer(const CWireObject& message, bool& o_error);

// The whole array, even without a count.
ZQConfigBagPtr ExtractServices(const CWireObject& message, bool& o_error);

}  // namespace Veklibhelper500
