#include <algorithm>

#include "platform/base/trace.h"
#include "veklibhelper/config/value_access.h"
#include "veklibhelper/zqconfig_union.h"

namespace Veklibhelper500 {

using namespace Nimbra500;

namespace {

constexpr char kTraceSource[] = "zqconfighelper";

using Union = ZQConfigParamSetUnion;

auto NestedSetOf(const auto& param) {
  return param && param->isParamSet() ? param->getParamSet()->getValue() : nullptr;
}

Union NestedUnion(const Union& params, const SWCharString& name) {
  return {params.getParamDesiredParamSetValue(name), params.getParamLastGoodParamSetValue(name)};
}

bool HasType(const Union& params, const SWCharString& name, auto test) {
  if (const auto desired = params.getParamDesired(name)) return test(*desired);
  const auto lastGood = params.getParamLastGood(name);
  return lastGood && test(*lastGood);
}

// Whether `copy` succeeds, without an exception, for the name of each desired parameter.
bool CopyEach(const Union& params, auto copy) try {
  ZQArray<SWCharString> names;
  params.getParamNames(names);

  // A repeated name means the same parameter, and repeats in nested sets would multiply.
  ZQSet<SWCharString> seen;
  return std::ranges::all_of(
      names, [&](const SWCharString& name) { return !seen.insert(name).second || copy(name); });
} catch (...) {
  return false;
}

void Store(auto& set, const SWCharString& name, std::int32_t value) {
  set.setLongParam(name, value);
}
void Store(auto& set, const SWCharString& name, double value) { set.setDoubleParam(name, value); }
void Store(auto& set, const SWCharString& name, const SWCharString& value) {
  set.setStringParam(name, value);
}

bool CopyDesiredValue(const Union& params, const SWCharString& name, auto& set) {
  const auto desired = params.getParamDesired(name);
  return desired && desired->hasValue() &&
         VisitScalar(*desired, [&](const auto& typed) { Store(set, name, ValueOrZero(typed)); });
}

// False, with nothing written, for a parameter whose type is not known here.
bool InsertValue(const SWCharString& name, const SWCharString& value, ZQCBParamSet& target) {
  if (name == u"PropertyBag") {
    target.setStringParam(name, value);
  } else if (name == u"Status" || name == u"ImpersonationInteractive") {
    target.setLongParam(name, value == u"1");
  } else {
    return false;
  }
  return true;
}

}  // namespace

CSmartRefCountPtr<ZQCRParam> ZQConfigParamSetUnion::getParamDesired(const String& name) const {
  return m_desired ? m_desired->getParam(name) : nullptr;
}

CSmartRefCountPtr<ZQCARParam> ZQConfigParamSetUnion::getParamLastGood(const String& name) const {
  return m_lastGood ? m_lastGood->getParam(name) : nullptr;
}

CSmartRefCountPtr<ZQCRParamSet> ZQConfigParamSetUnion::getParamDesiredParamSetValue(
    const String& name) const {
  return NestedSetOf(getParamDesired(name));
}

CSmartRefCountPtr<ZQCARParamSet> ZQConfigParamSetUnion::getParamLastGoodParamSetValue(
    const String& name) const {
  return NestedSetOf(getParamLastGood(name));
}

bool ZQConfigParamSetUnion::paramHasDesiredValue(const String& name) const {
  const auto desired = getParamDesired(name);
  return desired && desired->hasValue();
}

bool ZQConfigParamSetUnion::paramHasLastGoodValue(const String& name) const {
  const auto lastGood = getParamLastGood(name);
  return lastGood && lastGood->hasValue();
}

bool ZQConfigParamSetUnion::paramLastGoodAndDesiredDiffer(const String& name) const {
  const auto desired = getParamDesired(name);
  const auto lastGood = getParamLastGood(name);
  const auto equalAs = [&]<class T>(T wanted) {
    T applied{};
    return ReadValue(desired, wanted) && ReadValue(lastGood, applied) && wanted == applied;
  };
  return !equalAs(double()) && !equalAs(std::int32_t()) && !equalAs(String());
}

bool ZQConfigParamSetUnion::paramIsLong(const String& name) const {
  return HasType(*this, name, [](const auto& param) { return param.isLong(); });
}

bool ZQConfigParamSetUnion::paramIsDouble(const String& name) const {
  return HasType(*this, name, [](const auto& param) { return param.isDouble(); });
}

bool ZQConfigParamSetUnion::paramIsString(const String& name) const {
  return HasType(*this, name, [](const auto& param) { return param.isString(); });
}

bool ZQConfigParamSetUnion::paramIsParamSet(const String& name) const {
  return HasType(*this, name, [](const auto& param) { return param.isParamSet(); });
}

void ZQConfigParamSetUnion::getParamNames(ZQArray<String>& names) const {
  if (m_desired) m_desired->getParamList(names);
}

bool ZQConfigParamSetUnion::buildParamSetFromDesired(ZQCABParamSet& actual) const {
  return CopyEach(*this, [&](const String& name) {
    if (!paramIsParamSet(name)) return CopyDesiredValue(*this, name, actual);
    ZQCABParamSet& nested = actual.setParamSetParam(name).getValue();
    return NestedUnion(*this, name).buildParamSetFromDesired(nested);
  });
}

bool ZQConfigParamSetUnion::buildParamSetFromLastGood(ZQCABParamSet& actual) const {
  return CopyEach(*this, [&](const String& name) {
    if (!paramIsParamSet(name)) {
      return paramHasLastGoodValue(name) && actual.setParam(getParamLastGood(name));
    }
    ZQCABParamSet& nested = actual.setParamSetParam(name).getValue();
    return NestedUnion(*this, name).buildParamSetFromLastGood(nested);
  });
}

bool ZQConfigParamSetUnion::buildParamSetFromDesiredAndInsertValue(const String& setName,
                                                                   const String& paramName,
                                                                   const String& value,
                                                                   bool insertHere,
                                                                   ZQCBParamSet& target) const try {
  VEK_ASSERT(false,
             "ZQConfigParamSetUnion::buildParamSetFromDesiredAndInsertValue(ZQCB variation): DO "
             "NOT USE THIS FUNCTION IN PRODUCTION CODE! IT IS FOR TEST PURPOSES ONLY!!!");

  bool inserted = !insertHere;
  const bool copied = CopyEach(*this, [&](const String& name) {
    if (insertHere && name == paramName) {
      inserted = InsertValue(name, value, target);
      return true;
    }
    if (!paramIsParamSet(name)) return CopyDesiredValue(*this, name, target);
    ZQCBParamSet& nested = target.setParamSetParam(name).getValue();
    return NestedUnion(*this, name)
        .buildParamSetFromDesiredAndInsertValue(setName, paramName, value, name == setName, nested);
  });
  return copied && (inserted || InsertValue(paramName, value, target));
} catch (...) {
  return false;
}

}  // namespace Veklibhelper500
