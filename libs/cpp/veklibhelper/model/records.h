#pragma once

// Objects of the model in the form in which the central server's store hands objects out.

#include <vector>

#include "idl/VEKi.h"
#include "veklibhelper/zqconfig_types.h"

namespace Veklibhelper500 {

// Give `records` a new sequence, in the reverse order of `bags`. False if memory runs out, or at
// the first bag that lacks its name, type, id or parent's id; the records before it stay.
bool ConvertFromWireObject(const std::vector<ZQConfigBagPtr>& bags,
                           OBSeqVar<VEK_VEKi_InfoWireObjects>& records);
bool ConvertFromEx3WireObject(const std::vector<ZQConfigBagPtr>& bags,
                              OBSeqVar<VEK_VEKi_InfoWireObjects3>& records);

}  // namespace Veklibhelper500
