/*
 * Collects the values in use, and the values refused with their error ids, as named parameters in
 * named sets, and merges them into a property bag. Setters open a parameter by name and fill it;
 * toPropertyBag then runs from the builder through its sets to their parameters, reusing the array
 * members that the bag already has. Locks are taken in that same order, builder, set, parameter,
 * and code added here must not take them the other way round. A write that fails returns false and
 * leaves in the bag what was written before it.
 */
#include <algorithm>

#include "platform/base/trace.h"
#include "veklibhelper/config/builder_support.h"
#include "veklibhelper/config/edge_names.h"
#include "veklibhelper/zqconfig_actual_builder.h"

namespace Veklibhelper500 {

using namespace Nimbra500;
using namespace PropId;
using Uvo1001206::JTCSynchronized;

namespace {

constexpr char kTraceSource[] = "zqconfighelper";

// The array's edge to `id`, which is added after `count` if there is none. Null if it cannot be.
CWireObject* OpenEntry(CWireObject& array, const IdIndex& index, std::int32_t& count,
                       std::int32_t id) {
  if (CWireObject* known = FindWritableBagInArray(array, index, id)) return known;
  // The new member gets its ZQ_ID at once, so that the next IndexById finds it and the entry is
  // reopened instead of added twice.
  CWireObject* added = AppendMemberBag(array, count);
  return added && PutValue(*added, ZQ_ID, id) ? added : nullptr;
}

}  // namespace

bool ZQMessageInfo::toPropertyBag(CWireObject& bag) const {
  return bag.SetPropLong(ZQ_RESOURCEID, m_resId) && bag.SetPropLong(ZQ_STATUS, m_status) &&
         bag.SetPropLong(ZQ_DISPLAY_OPTION, m_option) && PutArray(bag, ZQ_SUBST_STRINGS, m_strings);
}

// ---- Parameters.

bool ZQCABParam::addToPropertyBag(CWireObject& bag) const {
  const JTCSynchronized lock(m_monitor);
  // A parameter that is itself a set gets no restart flag; the parameters inside it write their
  // own.
  return addToPropertyBagHelper(bag) && PutValue(bag, ZQ_NAME, getName()) &&
         (isParamSet() || bag.SetPropBoolean(ZQ_REQUIRES_RESTART, m_needsRestart));
}

template <class T>
bool ZQCABScalarParam<T>::addToPropertyBagHelper(CWireObject& bag) const {
  // An unset value writes nothing, so a value that the bag already had stays in place.
  if (!PutIfSet(bag, ZQ_VALUE, m_value)) return false;
  if (m_errorId == 0) {
    // The bag may come from an earlier write, so an error that no longer holds has to be taken
    // out.
    bag.RemovePropW(ZQ_ERROR_DESCRIPTION);
    return true;
  }
  CWireObject& error = bag.SetPropBag(ZQ_ERROR_DESCRIPTION);
  return PutValue(error, ZQ_BAD_VALUE, m_badValue) && PutValue(error, ZQ_ERROR_ID, m_errorId);
}

// The helper's body is visible in this file alone, so its code is instantiated here for the three
// value types. Another scalar type needs a line of its own.
template class ZQCABScalarParam<std::int32_t>;
template class ZQCABScalarParam<double>;
template class ZQCABScalarParam<SWCharString>;

bool ZQCABParamSetParam::addToPropertyBagHelper(CWireObject& bag) const {
  // This recurses: the inner set merges its parameters into the nested bag, which may again hold
  // sets.
  return m_set.toPropertyBag(bag.SetPropBag(ZQ_VALUE));
}

// ---- Sets.

template <class T>
ZQCABScalarParam<T>& ZQCABParamSet::SetScalar(const String& name, const T* value, const T* badValue,
                                              Long errorId) {
  // A null pointer means "leave that part alone", and `errorId` counts only together with
  // `badValue`. OpenParam throws ZQCIncompatibleTypeException if the name is already taken by a
  // parameter of another type.
  const JTCSynchronized lock(m_monitor);
  auto& param = OpenParam<ZQCABScalarParam<T>>(m_params, name);
  if (value) param.setValue(*value);
  if (badValue) param.setErrorInfo(*badValue, errorId);
  return param;
}

ZQCABLongParam& ZQCABParamSet::setLongParam(const String& name) {
  return SetScalar<Long>(name, nullptr);
}
ZQCABLongParam& ZQCABParamSet::setLongParam(const String& name, Long value) {
  return SetScalar(name, &value);
}
// With three arguments the number is the refused value, not the value: (name, 7) sets 7, while
// (name, 7, 3) records 7 as bad under error 3 and sets no value. The double and string overloads
// follow the same pattern.
ZQCABLongParam& ZQCABParamSet::setLongParam(const String& name, Long badValue, Long errorId) {
  return SetScalar<Long>(name, nullptr, &badValue, errorId);
}
ZQCABLongParam& ZQCABParamSet::setLongParam(const String& name, Long value, Long badValue,
                                            Long errorId) {
  return SetScalar(name, &value, &badValue, errorId);
}

ZQCABDoubleParam& ZQCABParamSet::setDoubleParam(const String& name) {
  return SetScalar<double>(name, nullptr);
}
ZQCABDoubleParam& ZQCABParamSet::setDoubleParam(const String& name, double value) {
  return SetScalar(name, &value);
}
ZQCABDoubleParam& ZQCABParamSet::setDoubleParam(const String& name, double badValue, Long errorId) {
  return SetScalar<double>(name, nullptr, &badValue, errorId);
}
ZQCABDoubleParam& ZQCABParamSet::setDoubleParam(const String& name, double value, double badValue,
                                                Long errorId) {
  return SetScalar(name, &value, &badValue, errorId);
}

ZQCABStringParam& ZQCABParamSet::setStringParam(const String& name) {
  return SetScalar<String>(name, nullptr);
}
ZQCABStringParam& ZQCABParamSet::setStringParam(const String& name, const String& value) {
  return SetScalar(name, &value);
}
ZQCABStringParam& ZQCABParamSet::setStringParam(const String& name, const String& badValue,
                                                Long errorId) {
  return SetScalar<String>(name, nullptr, &badValue, errorId);
}
ZQCABStringParam& ZQCABParamSet::setStringParam(const String& name, const String& value,
                                                const String& badValue, Long errorId) {
  return SetScalar(name, &value, &badValue, errorId);
}

ZQCABParamSetParam& ZQCABParamSet::setParamSetParam(const String& name) {
  const JTCSynchronized lock(m_monitor);
  return OpenParam<ZQCABParamSetParam>(m_params, name);
}

template <class T>
ZQCABParam& ZQCABParamSet::CopyScalar(const ZQCARScalarParam<T>& lastGood) {
  T value{}, badValue{};
  const bool hasValue = lastGood.getValue(value);
  const bool hasBadValue = lastGood.getErroneousValue(badValue);
  // Thrown before SetScalar opens the parameter, so a source with nothing to copy adds no empty
  // one to the set.
  if (!hasValue && !hasBadValue) throw ZQCNotFoundException();

  Long errorId = 0;
  lastGood.getErrorId(errorId);
  return SetScalar<T>(lastGood.getName(), hasValue ? &value : nullptr,
                      hasBadValue ? &badValue : nullptr, errorId);
}

template <class T>
ZQCABParam& ZQCABParamSet::CopyScalar(const ZQCRScalarParam<T>& desired, bool asError,
                                      Long errorId) {
  // A desired parameter has one value, which goes in either as the value or as the refused one,
  // never as both.
  const T value = ValueOrZero(desired);
  return asError ? SetScalar<T>(desired.getName(), nullptr, &value, errorId)
                 : SetScalar(desired.getName(), &value);
}

ZQCABParamSet::ParamPtr ZQCABParamSet::setParam(CSmartRefCountPtr<ZQCARParam> lastGood) {
  if (!lastGood) return nullptr;

  ParamPtr param = findParam(lastGood->getName());
  // A parameter that needs a restart keeps its first valid value: the caller gets it back
  // unchanged, not an error. One without a valid value can still be filled.
  if (param && param->getNeedsRestartToChange() && param->hasValidValue()) {
    VEK_TRACE(
        "ZQCABParamSet::setParam - Warning: attempting to change value on previously set parameter "
        "%1, which is marked as requiring a server restart to change.  New value will be rejected.",
        param->getName());
    return param;
  }

  const auto copy = [&](const auto& typed) { param = Retain(&CopyScalar(typed)); };
  // VisitScalar calls `copy` with the parameter's concrete type. It returns false for a parameter
  // that is no scalar, such as a set, and then nothing has been copied.
  if (!VisitScalar(*lastGood, copy)) throw ZQCIncompatibleTypeException();
  // Marked only after the copy, so the check above stops later changes and not this one.
  param->setNeedsRestartToChange(lastGood->getRequiresRestart());
  return param;
}

ZQCABParamSet::ParamPtr ZQCABParamSet::setParam(CSmartRefCountPtr<ZQCRParam> desired,
                                                bool needsRestart, bool asError, Long errorId) {
  // Null is an error here, whereas the overload for last good values answers it with null. This
  // one also has no restart check and writes over a parameter that is marked so.
  if (!desired) throw ZQCNotFoundException();

  ParamPtr param;
  const auto copy = [&](const auto& typed) {
    param = Retain(&CopyScalar(typed, asError, errorId));
  };
  if (!VisitScalar(*desired, copy)) throw ZQCIncompatibleTypeException();
  param->setNeedsRestartToChange(needsRestart);
  return param;
}

ZQCABParamSet::ParamPtr ZQCABParamSet::findParam(const String& name) const {
  const JTCSynchronized lock(m_monitor);
  // The reference is taken while the lock is held, so the parameter outlives any change to the
  // list once the lock is gone.
  return Retain(m_params.Find(name));
}

bool ZQCABParamSet::toPropertyBag(CWireObject& bag) const {
  const JTCSynchronized lock(m_monitor);
  return MergeParams(m_params, &ZQCABParam::addToPropertyBag, bag);
}

// ---- The builder.

ZQCABParamSet& ZQConfigActualBuilder::setParamSet(const SWCharString& name) {
  const JTCSynchronized lock(m_monitor);
  return m_sets.Open(name, [&] { return CSmartRefCountPtr(new ZQCABParamSet(name)); });
}

std::uint64_t ZQConfigActualBuilder::numParamSets() const {
  const JTCSynchronized lock(m_monitor);
  return m_sets.size();
}

DISPLAYSTATUS ZQConfigActualBuilder::getDisplayStatus() const {
  const JTCSynchronized lock(m_monitor);
  DISPLAYSTATUS status = DISPLAYSTATUS_NONE;
  for (const auto& set : m_sets) {
    // The enumerators must rise with severity, since the highest status wins. Without sets the
    // result is DISPLAYSTATUS_NONE.
    status = std::max(status, set->getMessageInfo().getDisplayStatus());
    if (status == DISPLAYSTATUS_HIGHEST) break;
  }
  return status;
}

bool ZQConfigActualBuilder::toPropertyBag(CWireObject& bag) const {
  // The helper is asked before the lock is taken, so a slow answer does not block the other users
  // of the builder.
  const ZQNameToIdMap ids = AskEdgeNames(m_helper, m_edgeType, m_keep).nameToId;

  const JTCSynchronized lock(m_monitor);
  const IdIndex index = IndexById(&bag);
  std::int32_t count = MemberCount(&bag);
  for (const auto& set : m_sets) {
    const auto id = ids.find(set->getName());
    // Suppose ZQ_TOTAL is 2, the members have the ids 10 and 20, and the sets map to 20 and 30.
    // Then 20 reopens member 2, 30 becomes member 3, and `count` ends at 3. A set whose name has
    // no id ends the whole write with false.
    CWireObject* entry = id == ids.end() ? nullptr : OpenEntry(bag, index, count, id->second);
    if (!entry || !set->toPropertyBag(entry->SetPropBag(ZQ_CONFIG_ACTUAL))) return false;
    if (!set->getMessageInfo().toPropertyBag(entry->SetPropBag(ZQ_MESSAGEINFO))) return false;
  }
  // The total is stored last: after a failure the old total still stands, and the next write
  // empties and reuses the members beyond it.
  return PutValue(bag, ZQ_TOTAL, count);
}

}  // namespace Veklibhelper500
