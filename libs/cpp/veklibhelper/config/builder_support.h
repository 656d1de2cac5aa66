#pragma once

// What the desired and the actual builder do alike. The caller holds the lock of the list.

#include <cstdint>
#include <optional>
#include <vector>

#include "veklibhelper/config/array_bag.h"
#include "veklibhelper/config/value_access.h"
#include "veklibhelper/property_ids.h"
#include "veklibhelper/zqconfig_types.h"

namespace Veklibhelper500 {

// The parameter of that name, which is added if there is none.
template <class Typed, class Param>
Typed& OpenParam(ZQCNamedList<Param>& params, const Nimbra500::SWCharString& name) {
  Param& param = params.Open(name, [&] { return Nimbra500::MakeRef<Typed>(name); });
  auto* typed = dynamic_cast<Typed*>(&param);
  if (!typed) throw ZQCIncompatibleTypeException();
  return *typed;
}

// Has `write` put each parameter into the member of its name, or else into a new one.
template <class Param>
bool MergeParams(const ZQCNamedList<Param>& params, bool (Param::*write)(CWireObject&) const,
                 CWireObject& array) {
  const NameIndex known = IndexByName(&array);
  std::int32_t count = MemberCount(&array);
  for (const auto& param : params) {
    CWireObject* member = FindWritableBagInArray(array, known, param->getName());
    if (!member) member = AppendMemberBag(array, count);
    if (!member || !((*param).*write)(*member)) return false;
  }
  return PutValue(array, PropId::ZQ_TOTAL, count);
}

template <class T>
bool PutIfSet(CWireObject& bag, int id, const std::optional<T>& value) {
  return !value || PutValue(bag, id, *value);
}

// A range is a nested bag.
template <ZQConfigNumber T>
bool PutValue(CWireObject& bag, int id, const std::pair<T, T>& range) {
  CWireObject& bounds = bag.SetPropBag(id);
  return PutValue(bounds, PropId::ZQ_MIN, range.first) &&
         PutValue(bounds, PropId::ZQ_MAX, range.second);
}

// Writes `items` as the array in the property `id`. Members that it had beyond them stay.
template <class T>
bool PutArray(CWireObject& bag, int id, const std::vector<T>& items) {
  if (!items.empty() && !MemberId(items.size())) return false;
  CWireObject& array = bag.SetPropBag(id);
  if (!PutValue(array, PropId::ZQ_TOTAL, static_cast<std::int32_t>(items.size()))) return false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!PutValue(array, *MemberId(i + 1), items[i])) return false;
  }
  return true;
}

}  // namespace Veklibhelper500
