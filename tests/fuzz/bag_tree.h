#pragma once

#include <string>

#include "veklibhelper/wireob.h"

namespace fuzz {

// V1 text keeps six digits of a real.
enum class Reals { kShown, kLeftOut };

// The ids, kinds, flags and values at every level, put down without the bag's own writers. It
// leaves every nested bag decoded.
std::string Tree(const Veklibhelper500::CWireObject& bag, Reals reals = Reals::kShown);

}  // namespace fuzz
