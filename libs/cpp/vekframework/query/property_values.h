#pragma once

#include <vector>

#include "platform/base/string.h"
#include "veklibhelper/wireob.h"

namespace Veklibhelper500 {

using PropertyValues = std::vector<Nimbra500::SWCharString>;

// Appends a property's values in the text form of query terms: one for a text, a long or a boolean,
// and those of its elements for a list, which is a bag of ZQ_TOTAL properties named "1", "2", ...
//
// False if the property is absent, or, with an assertion, of any other form. What was read before
// the fault stays in `values`.
bool ReadValues(const CWireObject& bag, int id, PropertyValues& values);

// Whether the property can be read and one of its values is `text`, ignoring case.
bool HasValue(const CWireObject& bag, int id, const Nimbra500::SWCharString& text);

// Whether `probe` has the same properties as `member`, all readable and with the same values in the
// same order, ignoring case.
bool HaveEqualContent(const CWireObject& member, const CWireObject& probe);

}  // namespace Veklibhelper500
