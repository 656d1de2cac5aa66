#include "veklibhelper/config/builder_support.h"
#include "veklibhelper/config/edge_names.h"
#include "veklibhelper/zqconfig_builder.h"

namespace Veklibhelper500 {

using namespace Nimbra500;
using namespace PropId;
using Uvo1001206::JTCSynchronized;

namespace {

// The member after `count`, which keeps its content only if it is the array's edge to `id` already.
CWireObject* OpenNextEntry(CWireObject& array, std::int32_t& count, std::int32_t id) {
  const std::optional<int> memberId = MemberId(count + 1);
  const CWireObject* old =
      memberId && count < MemberCount(&array) ? NestedBag(&array, *memberId) : nullptr;
  if (std::int32_t oldId; !GetValue(old, ZQ_ID, oldId) || oldId != id) {
    return AppendMemberBag(array, count);
  }
  ++count;
  return &array.SetPropBag(*memberId);
}

}  // namespace

// ---- Parameters.

bool ZQCBParam::addToPropertyBag(CWireObject& bag) const {
  const JTCSynchronized lock(m_monitor);
  return addToPropertyBagHelper(bag) && PutValue(bag, ZQ_NAME, getName()) &&
         PutIfSet(bag, ZQ_ORDER, m_order) && PutIfSet(bag, ZQ_GROUP, m_group) &&
         (m_description.empty() || PutValue(bag, ZQ_DESCRIPTION, m_description)) &&
         (m_displayName.empty() || PutValue(bag, ZQ_DISPLAY_NAME, m_displayName)) &&
         (!m_overridden || bag.SetPropBoolean(ZQ_OVERRIDDEN, true)) &&
         (!m_final || bag.SetPropBoolean(ZQ_FINAL, true));
}

template <class T>
bool ZQCBScalarParam<T>::hasValidValue() const {
  const JTCSynchronized lock(m_monitor);
  return m_value.has_value();
}

template <class T>
bool ZQCBScalarParam<T>::hasDefaultValue() const {
  const JTCSynchronized lock(m_monitor);
  return m_default.has_value();
}

template <class T>
void ZQCBScalarParam<T>::setValue(const T& value) {
  const JTCSynchronized lock(m_monitor);
  m_value = value;
}

template <class T>
void ZQCBScalarParam<T>::setDefaultValue(const T& value) {
  const JTCSynchronized lock(m_monitor);
  m_default = value;
}

template <class T>
bool ZQCBScalarParam<T>::getValue(T& value) const {
  const JTCSynchronized lock(m_monitor);
  if (m_value) value = *m_value;
  return m_value.has_value();
}

template <class T>
bool ZQCBScalarParam<T>::getDefaultValue(T& value) const {
  const JTCSynchronized lock(m_monitor);
  if (m_default) value = *m_default;
  return m_default.has_value();
}

template <class T>
bool ZQCBScalarParam<T>::addValidValue(const T& value) {
  const JTCSynchronized lock(m_monitor);
  m_validValues.push_back(value);
  return true;
}

template <class T>
bool ZQCBScalarParam<T>::AddBounds(Bound min, Bound max) {
  const JTCSynchronized lock(m_monitor);
  m_ranges.emplace_back(min, max);
  return true;
}

template <class T>
bool ZQCBScalarParam<T>::addToPropertyBagHelper(CWireObject& bag) const {
  const auto putRanges = [&] {
    return m_ranges.empty() || PutArray(bag, ZQ_VALID_RANGES, m_ranges);
  };
  const auto putValidValues = [&] {
    return m_validValues.empty() || PutArray(bag, ZQ_VALID_VALUES, m_validValues);
  };
  return PutIfSet(bag, ZQ_VALUE, m_value) && PutIfSet(bag, ZQ_DEFAULT_VALUE, m_default) &&
         (ZQConfigText<T> ? putValidValues() && putRanges() : putRanges() && putValidValues());
}

template class ZQCBScalarParam<std::int32_t>;
template class ZQCBScalarParam<double>;
template class ZQCBScalarParam<SWCharString>;

bool ZQCBParamSetParam::addToPropertyBagHelper(CWireObject& bag) const {
  return m_set.toPropertyBag(bag.SetPropBag(ZQ_VALUE));
}

// ---- Sets.

template <class T>
ZQCBScalarParam<T>& ZQCBParamSet::SetScalar(const String& name, const T& value,
                                            const T* defaultValue) {
  const JTCSynchronized lock(m_monitor);
  auto& param = OpenParam<ZQCBScalarParam<T>>(m_params, name);
  param.setValue(value);
  if (defaultValue) param.setDefaultValue(*defaultValue);
  return param;
}

ZQCBLongParam& ZQCBParamSet::setLongParam(const String& name, std::int32_t value) {
  return SetScalar<std::int32_t>(name, value, nullptr);
}

ZQCBLongParam& ZQCBParamSet::setLongParam(const String& name, std::int32_t value,
                                          std::int32_t defaultValue) {
  return SetScalar(name, value, &defaultValue);
}

ZQCBDoubleParam& ZQCBParamSet::setDoubleParam(const String& name, double value) {
  return SetScalar<double>(name, value, nullptr);
}

ZQCBDoubleParam& ZQCBParamSet::setDoubleParam(const String& name, double value,
                                              double defaultValue) {
  return SetScalar(name, value, &defaultValue);
}

ZQCBStringParam& ZQCBParamSet::setStringParam(const String& name, const String& value) {
  return SetScalar<String>(name, value, nullptr);
}

ZQCBStringParam& ZQCBParamSet::setStringParam(const String& name, const String& value,
                                              const String& defaultValue) {
  return SetScalar(name, value, &defaultValue);
}

ZQCBParamSetParam& ZQCBParamSet::setParamSetParam(const String& name) {
  const JTCSynchronized lock(m_monitor);
  return OpenParam<ZQCBParamSetParam>(m_params, name);
}

bool ZQCBParamSet::toPropertyBag(CWireObject& bag) const {
  const JTCSynchronized lock(m_monitor);
  return MergeParams(m_params, &ZQCBParam::addToPropertyBag, bag);
}

// ---- The builder.

ZQCBParamSet& ZQConfigBuilder::newParamSet(const SWCharString& name) {
  const JTCSynchronized lock(m_monitor);
  return m_sets.Open(name, [&] { return CSmartRefCountPtr(new ZQCBParamSet(name)); });
}

std::uint64_t ZQConfigBuilder::numParamSets() const {
  const JTCSynchronized lock(m_monitor);
  return m_sets.size();
}

bool ZQConfigBuilder::toPropertyBag(CWireObject& bag) const {
  const ZQNameToIdMap ids = AskEdgeNames(m_helper, m_edgeType, {}).nameToId;

  const JTCSynchronized lock(m_monitor);
  std::int32_t count = 0;
  for (const auto& set : m_sets) {
    const auto id = ids.find(set->getName());
    if (id == ids.end()) continue;
    CWireObject* entry = OpenNextEntry(bag, count, id->second);
    if (!entry || !PutValue(*entry, ZQ_ID, id->second)) return false;
    if (!set->toPropertyBag(entry->SetPropBag(ZQ_CONFIG))) return false;
  }
  return PutValue(bag, ZQ_TOTAL, count);
}

}  // namespace Veklibhelper500
