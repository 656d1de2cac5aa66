#pragma once

// Builds desired parameter sets and writes them as an array of edges.
//
// Nothing is ever removed, so a reference that is handed out lasts as long as the builder. Threads
// may share a builder, its sets and their values; a parameter's attributes have no lock.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/threads/monitor.h"
#include "veklibhelper/zqconfig_types.h"

namespace Veklibhelper500 {

template <class T>
class ZQCBScalarParam;
class ZQCBParamSetParam;

class VEK_API ZQCBParam : public ZQCParamBase<ZQCBScalarParam, ZQCBParamSetParam> {
 public:
  virtual bool hasValidValue() const { return false; }
  virtual bool hasDefaultValue() const { return false; }

  void setOrder(std::int32_t order) { m_order = order; }
  void setGroup(std::int32_t group) { m_group = group; }
  void setDescription(const Nimbra500::SWCharString& text) { m_description = text; }
  void setDisplayName(const Nimbra500::SWCharString& text) { m_displayName = text; }
  void setOverridden(bool overridden) { m_overridden = overridden; }
  void setFinal(bool isFinal) { m_final = isFinal; }

 protected:
  explicit ZQCBParam(const Nimbra500::SWCharString& name) : ZQCParamBase(name) {}

  bool addToPropertyBag(CWireObject& bag) const;

  // Writes what depends on the parameter's type. The monitor is held.
  virtual bool addToPropertyBagHelper(CWireObject& bag) const = 0;

  Uvo1001206::JTCMonitor m_monitor;

 private:
  friend class ZQCBParamSet;

  std::optional<std::int32_t> m_order;
  std::optional<std::int32_t> m_group;
  Nimbra500::SWCharString m_displayName;
  Nimbra500::SWCharString m_description;
  bool m_overridden = false;
  bool m_final = false;
};

template <class T>
class VEK_API ZQCBScalarParam : public ZQCBParam {
  using Bound = ZQConfigBound<T>;

 public:
  explicit ZQCBScalarParam(const Nimbra500::SWCharString& name) : ZQCBParam(name) {}

  bool hasValidValue() const override;
  bool hasDefaultValue() const override;

  void setValue(const T& value);
  void setDefaultValue(const T& value);

  // False, with `value` untouched, if none was set.
  bool getValue(T& value) const;
  bool getDefaultValue(T& value) const;

  // These check nothing and are always true.
  bool addValidValue(const T& value);
  bool addRange(Bound min, Bound max) requires ZQConfigNumber<T> { return AddBounds(min, max); }
  bool addStringLengthLimits(Bound min, Bound max) requires ZQConfigText<T> {
    return AddBounds(min, max);
  }

 protected:
  bool addToPropertyBagHelper(CWireObject& bag) const override;

 private:
  bool AddBounds(Bound min, Bound max);

  // Guarded by `m_monitor`.
  std::optional<T> m_value;
  std::optional<T> m_default;
  std::vector<T> m_validValues;
  std::vector<std::pair<Bound, Bound>> m_ranges;
};

using ZQCBLongParam = ZQCBScalarParam<std::int32_t>;
using ZQCBDoubleParam = ZQCBScalarParam<double>;
using ZQCBStringParam = ZQCBScalarParam<Nimbra500::SWCharString>;

extern template class ZQCBScalarParam<std::int32_t>;
extern template class ZQCBScalarParam<double>;
extern template class ZQCBScalarParam<Nimbra500::SWCharString>;

class VEK_API ZQCBParamSet : public Nimbra500::CRefCount {
  using String = Nimbra500::SWCharString;

 public:
  const String& getName() const { return m_name; }

  // Each gives the parameter of that name, made on first use, and throws
  // `ZQCIncompatibleTypeException` if it is of another type.
  ZQCBLongParam& setLongParam(const String& name, std::int32_t value);
  ZQCBLongParam& setLongParam(const String& name, std::int32_t value, std::int32_t defaultValue);
  ZQCBDoubleParam& setDoubleParam(const String& name, double value);
  ZQCBDoubleParam& setDoubleParam(const String& name, double value, double defaultValue);
  ZQCBStringParam& setStringParam(const String& name, const String& value);
  ZQCBStringParam& setStringParam(const String& name, const String& value,
                                  const String& defaultValue);
  ZQCBParamSetParam& setParamSetParam(const String& name);

 private:
  friend class ZQConfigBuilder;
  friend class ZQCBParamSetParam;

  explicit ZQCBParamSet(const String& name) : m_name(name) {}

  template <class T>
  ZQCBScalarParam<T>& SetScalar(const String& name, const T& value, const T* defaultValue);

  bool toPropertyBag(CWireObject& bag) const;

  const String m_name;
  Uvo1001206::JTCMonitor m_monitor;
  ZQCNamedList<ZQCBParam> m_params VEK_GUARDED_BY(m_monitor);
};

class VEK_API ZQCBParamSetParam : public ZQCBParam {
 public:
  explicit ZQCBParamSetParam(const Nimbra500::SWCharString& name) : ZQCBParam(name), m_set(name) {}

  ZQCBParamSet& getValue() { return m_set; }

 protected:
  bool addToPropertyBagHelper(CWireObject& bag) const override;

 private:
  ZQCBParamSet m_set;
};

class VEK_API ZQConfigBuilder : public Nimbra500::CRefCount {
 public:
  // `helper` must outlive the builder. It is never called under one of the builder's locks.
  ZQConfigBuilder(ZQConfigBuilderHelper& helper, ZQConfigHelper::EdgeType edgeType)
      : m_helper(helper), m_edgeType(edgeType) {}

  // The set for the service or container of that name, made on first use.
  ZQCBParamSet& newParamSet(const Nimbra500::SWCharString& name);
  std::uint64_t numParamSets() const;

  // Writes the sets as the members of `bag`, from the first on. A set that the helper has no id
  // for, as for any standard service, is left out. Where a member is already the set's edge, the
  // parameters are merged into it by name; any other is emptied first.
  //
  // False if a write is refused, and a `CWireObject::PropError` if a nested bag cannot be opened.
  // What was written until then stays.
  bool toPropertyBag(CWireObject& bag) const;

 private:
  ZQConfigBuilderHelper& m_helper;
  const ZQConfigHelper::EdgeType m_edgeType;
  Uvo1001206::JTCMonitor m_monitor;
  ZQCNamedList<ZQCBParamSet> m_sets VEK_GUARDED_BY(m_monitor);
};

}  // namespace Veklibhelper500
