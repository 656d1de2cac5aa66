#pragma once

#include <map>

#include "platform/base/string.h"
#include "veklibhelper/wireob.h"

namespace Veklibhelper500 {

// The id of the property that is named by `prefix` and `number` in decimal.
int NumberedId(Nimbra500::WideText prefix, int number);

// The ids, by number, of those that `bag` has with a number from 1 to `count`. It goes by the bag's
// properties: a peer's count can be anything, and each name that is looked up is kept for good.
std::map<int, int> NumberedProperties(const CWireObject& bag, Nimbra500::WideText prefix,
                                      int count);

}  // namespace Veklibhelper500
