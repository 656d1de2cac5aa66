#include "veklibhelper/config/array_bag.h"
#include "veklibhelper/config/value_access.h"
#include "veklibhelper/property_ids.h"
#include "veklibhelper/zqconfig_params.h"

namespace Veklibhelper500 {

using namespace Nimbra500;
using namespace PropId;

namespace {

bool Has(const CWireObject* bag, int id) { return bag && bag->isExistingPropName(id); }

const CWireObject* ErrorOf(const ZQConfigBagPtr& param) {
  return NestedBag(param.Get(), ZQ_ERROR_DESCRIPTION);
}

// As `CopyOfBag`, for a look that is over before `bag` can go.
ZQConfigBagPtr BagIn(const CWireObject* bag, int id) {
  const CWireObject* nested = NestedBag(bag, id);
  return nested ? Retain(nested) : CopyOfBag(bag, id);
}

// A parameter over `bag`, of the class that suits the property `id` of `sample`.
template <class Param, template <class> class Scalar, class SetParam, class UnknownParam>
CSmartRefCountPtr<Param> MakeParam(const SWCharString& name, const ZQConfigBagPtr& bag,
                                   const CWireObject* sample, int id) {
  if (!sample) return MakeRef<UnknownParam>(name, bag);
  if (sample->isLongProp(id)) return MakeRef<Scalar<std::int32_t>>(name, bag);
  if (sample->isBagProp(id)) return MakeRef<SetParam>(name, bag);
  if (sample->isStringProp(id)) return MakeRef<Scalar<SWCharString>>(name, bag);
  if (double number; sample->GetPropDouble(id, number)) return MakeRef<Scalar<double>>(name, bag);
  return MakeRef<UnknownParam>(name, bag);
}

template <class Set>
CSmartRefCountPtr<Set> NestedSet(const SWCharString& name, const ZQConfigBagPtr& param) {
  if (!NestedBag(param.Get(), ZQ_VALUE)) return nullptr;
  return MakeRef<Set>(CopyOfBag(param.Get(), ZQ_VALUE), name, ZQConfigHelper::kNoEdge);
}

// Like `IndexByName`, but also reads members that hold a bag's text. One that has no text ends it.
NameIndex IndexWithTextMembers(const CWireObject* array) {
  NameIndex index;
  for (const ArrayMember& member : ArrayMembers(array)) {
    if (!member.exists) continue;
    const ZQConfigBagPtr param = BagIn(array, member.id);
    if (!param) break;
    if (SWCharString name; GetValue(param.Get(), ZQ_NAME, name)) index.emplace(name, member.id);
  }
  return index;
}

}  // namespace

ZQCReadParamSet::ZQCReadParamSet(ZQConfigBagPtr bag, const SWCharString& name,
                                 ZQConfigHelper::EdgeType edgeType, Indexer indexer)
    : m_bag(std::move(bag)), m_members(indexer(m_bag.Get())), m_name(name), m_edgeType(edgeType) {}

ZQConfigBagPtr ZQCReadParamSet::CopyOfParam(const SWCharString& name) const {
  const auto member = m_members.find(name);
  return member == m_members.end() ? nullptr : CopyOfBag(m_bag.Get(), member->second);
}

bool ZQCReadParamSet::getParamList(ZQArray<SWCharString>& names) const {
  for (const CWireObject* param : MemberBags(m_bag.Get())) {
    if (SWCharString name; GetValue(param, ZQ_NAME, name)) names.push_back(name);
  }
  return true;
}

// ---- The desired side.

ZQCRParamSet::ZQCRParamSet(ZQConfigBagPtr bag, const SWCharString& name,
                           ZQConfigHelper::EdgeType edgeType)
    : ZQCReadParamSet(std::move(bag), name, edgeType, IndexByName) {}

CSmartRefCountPtr<ZQCRParam> ZQCRParamSet::getParam(const SWCharString& name) const {
  const ZQConfigBagPtr found = CopyOfParam(name);
  if (!found) return nullptr;
  return MakeParam<ZQCRParam, ZQCRScalarParam, ZQCRParamSetParam, ZQCRUnknownTypeParam>(
      name, found, found.Get(), Has(found.Get(), ZQ_VALUE) ? ZQ_VALUE : ZQ_DEFAULT_VALUE);
}

bool ZQCRParam::hasValue() const { return Has(m_bag.Get(), ZQ_VALUE); }

bool ZQCRParam::getOrderNumber(std::int32_t& order) const {
  return GetValue(m_bag.Get(), ZQ_ORDER, order);
}

bool ZQCRParam::getGroupNumber(std::int32_t& group) const {
  return GetValue(m_bag.Get(), ZQ_GROUP, group);
}

template <class T>
bool ZQCRScalarParam<T>::getValue(T& value) const {
  return GetValue(m_bag.Get(), ZQ_VALUE, value);
}

template <class T>
bool ZQCRScalarParam<T>::getDefaultValue(T& value) const {
  return GetValue(m_bag.Get(), ZQ_DEFAULT_VALUE, value);
}

template <class T>
std::uint64_t ZQCRScalarParam<T>::getNValidValues() const {
  return MemberCount(BagIn(m_bag.Get(), ZQ_VALID_VALUES).Get());
}

template <class T>
bool ZQCRScalarParam<T>::getNthValidValue(std::uint64_t n, T& value) const {
  const std::optional<int> id = MemberId(n + 1);
  return id && GetValue(NestedBag(m_bag.Get(), ZQ_VALID_VALUES), *id, value);
}

template <class T>
std::uint64_t ZQCRScalarParam<T>::CountBounds() const {
  return MemberCount(BagIn(m_bag.Get(), ZQ_VALID_RANGES).Get());
}

template <class T>
bool ZQCRScalarParam<T>::ReadBounds(std::uint64_t n, Bound& min, Bound& max) const {
  const std::optional<int> id = MemberId(n + 1);
  if (!id) return false;
  const CWireObject* range = NestedBag(NestedBag(m_bag.Get(), ZQ_VALID_RANGES), *id);
  Bound low{};
  if (!GetValue(range, ZQ_MIN, low) || !GetValue(range, ZQ_MAX, max)) return false;
  min = low;
  return true;
}

template class ZQCRScalarParam<std::int32_t>;
template class ZQCRScalarParam<double>;
template class ZQCRScalarParam<SWCharString>;

CSmartRefCountPtr<ZQCRParamSet> ZQCRParamSetParam::getValue() const {
  return NestedSet<ZQCRParamSet>(getName(), m_bag);
}

// ---- The actual side.

ZQCARParamSet::ZQCARParamSet(ZQConfigBagPtr bag, const SWCharString& name,
                             ZQConfigHelper::EdgeType edgeType)
    : ZQCReadParamSet(std::move(bag), name, edgeType, IndexWithTextMembers) {}

CSmartRefCountPtr<ZQCARParam> ZQCARParamSet::getParam(const SWCharString& name) const {
  const ZQConfigBagPtr found = CopyOfParam(name);
  if (!found) return nullptr;
  const bool hasValue = Has(found.Get(), ZQ_VALUE);
  return MakeParam<ZQCARParam, ZQCARScalarParam, ZQCARParamSetParam, ZQCARUnknownTypeParam>(
      name, found, hasValue ? found.Get() : ErrorOf(found), hasValue ? ZQ_VALUE : ZQ_BAD_VALUE);
}

bool ZQCARParam::hasValue() const { return Has(m_bag.Get(), ZQ_VALUE); }

bool ZQCARParam::hasErrorInfo() const { return Has(m_bag.Get(), ZQ_ERROR_DESCRIPTION); }

bool ZQCARParam::getRequiresRestart() const {
  int required = 0;
  return !m_bag || (m_bag->GetPropBoolean(ZQ_REQUIRES_RESTART, required) && required);
}

bool ZQCARParam::getErrorId(std::int32_t& id) const {
  if (!m_bag) return false;
  if (!GetValue(ErrorOf(m_bag), ZQ_ERROR_ID, id)) id = 0;
  return true;
}

template <class T>
bool ZQCARScalarParam<T>::getValue(T& value) const {
  return GetValue(m_bag.Get(), ZQ_VALUE, value);
}

template <class T>
bool ZQCARScalarParam<T>::getErroneousValue(T& value) const {
  return GetValue(ErrorOf(m_bag), ZQ_BAD_VALUE, value);
}

template class ZQCARScalarParam<std::int32_t>;
template class ZQCARScalarParam<double>;
template class ZQCARScalarParam<SWCharString>;

CSmartRefCountPtr<ZQCARParamSet> ZQCARParamSetParam::getValue() const {
  return NestedSet<ZQCARParamSet>(getName(), m_bag);
}

}  // namespace Veklibhelper500
