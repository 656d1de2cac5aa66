#pragma once

// One name for reading, and one for writing, a value of any parameter type.

#include <cstdint>

#include "veklibhelper/zqconfig_types.h"

namespace Veklibhelper500 {

// False, with `value` untouched, also for a null bag. A number must be of exactly its kind; a
// property of any kind can be read as text.
bool GetValue(const CWireObject* bag, int id, std::int32_t& value);
bool GetValue(const CWireObject* bag, int id, double& value);
bool GetValue(const CWireObject* bag, int id, Nimbra500::SWCharString& value);

bool PutValue(CWireObject& bag, int id, std::int32_t value);
bool PutValue(CWireObject& bag, int id, double value);
bool PutValue(CWireObject& bag, int id, const Nimbra500::SWCharString& value);

// A copy of a nested bag, or the bag whose text the property holds. Null if it has no text.
ZQConfigBagPtr CopyOfBag(const CWireObject* bag, int id);

// Calls `visit` with `param` as the long, double or string parameter that it is. False if it is
// none of them.
bool VisitScalar(const auto& param, auto visit) {
  const auto offer = [&](const auto* typed) {
    if (typed) visit(*typed);
    return typed != nullptr;
  };
  return offer(param.getDouble()) || offer(param.getLong()) || offer(param.getString());
}

// The parameter's value, or else 0 or the empty text.
template <template <class> class Scalar, class T>
T ValueOrZero(const Scalar<T>& param) {
  T value{};
  param.getValue(value);
  return value;
}

}  // namespace Veklibhelper500
