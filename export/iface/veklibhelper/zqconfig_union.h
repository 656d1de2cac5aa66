#pragma once

#include <utility>

#include "veklibhelper/zqconfig_actual_builder.h"
#include "veklibhelper/zqconfig_builder.h"
#include "veklibhelper/zqconfig_params.h"

namespace Veklibhelper500 {

// The desired and the last good parameters of one edge; either set may be null. Any thread may use
// it. An output argument is written only when the result is true.
class VEK_API ZQConfigParamSetUnion {
  using String = Nimbra500::SWCharString;
  template <class T>
  using Ptr = Nimbra500::CSmartRefCountPtr<T>;

 public:
  ZQConfigParamSetUnion(Ptr<ZQCRParamSet> desired, Ptr<ZQCARParamSet> lastGood)
      : m_desired(std::move(desired)), m_lastGood(std::move(lastGood)) {}

  // The desired value, else the last good one; never the default. A desired parameter of another
  // type hides the last good one.
  template <ZQConfigValue T>
  bool getParamValue(const String& name, T& value) const {
    const Ptr<ZQCRParam> desired = getParamDesired(name);
    if (desired && !desired->as<T>()) return false;
    return ReadValue(desired, value) || getParamLastGoodValue(name, value);
  }

  template <ZQConfigValue T>
  bool getParamDesiredValue(const String& name, T& value) const {
    return ReadValue(getParamDesired(name), value);
  }

  template <ZQConfigValue T>
  bool getParamLastGoodValue(const String& name, T& value) const {
    return ReadValue(getParamLastGood(name), value);
  }

  template <ZQConfigValue T>
  bool getParamDefaultValue(const String& name, T& value) const {
    const Ptr<ZQCRParam> desired = getParamDesired(name);
    return desired && desired->as<T>() && desired->as<T>()->getDefaultValue(value);
  }

  // Null for what is missing.
  Ptr<ZQCRParam> getParamDesired(const String& name) const;
  Ptr<ZQCARParam> getParamLastGood(const String& name) const;
  Ptr<ZQCRParamSet> getParamDesiredParamSetValue(const String& name) const;
  Ptr<ZQCARParamSet> getParamLastGoodParamSetValue(const String& name) const;

  bool paramHasDesiredValue(const String& name) const;
  bool paramHasLastGoodValue(const String& name) const;

  // False only for two equal longs, doubles or strings.
  bool paramLastGoodAndDesiredDiffer(const String& name) const;

  // The type of the desired parameter, or if there is none, of the last good one.
  bool paramIsLong(const String& name) const;
  bool paramIsDouble(const String& name) const;
  bool paramIsString(const String& name) const;
  bool paramIsParamSet(const String& name) const;

  // Appends the names of the desired parameters.
  void getParamNames(Nimbra500::ZQArray<String>& names) const;

  // Give each desired parameter, nested ones too, its desired or its last good value in `actual`.
  // They stop with false at one that has no such value, or at any exception; what was copied stays.
  bool buildParamSetFromDesired(ZQCABParamSet& actual) const;
  bool buildParamSetFromLastGood(ZQCABParamSet& actual) const;

  // For tests only; every call is reported as an assertion. Copies the desired values to `target`,
  // and sets `paramName` in the nested sets called `setName`, and with `insertHere` in this one. It
  // knows only the string "PropertyBag" and the longs "Status" and "ImpersonationInteractive"; to
  // insert another fails. True does not mean that a set called `setName` was found.
  bool buildParamSetFromDesiredAndInsertValue(const String& setName, const String& paramName,
                                              const String& value, bool insertHere,
                                              ZQCBParamSet& target) const;

 private:
  template <class Param, class T>
  static bool ReadValue(const Ptr<Param>& param, T& value) {
    const auto* typed = param ? param->template as<T>() : nullptr;
    return typed && typed->getValue(value);
  }

  Ptr<ZQCRParamSet> m_desired;
  Ptr<ZQCARParamSet> m_lastGood;
};

}  // namespace Veklibhelper500
