#pragma once

// Builds the report of what a server applied, and writes it as an array of edges.
//
// Nothing is ever removed, so a reference that is handed out lasts as long as the builder. Threads
// may share a builder and its sets; the accessors of a parameter or a message info take no lock.
//
// A `toPropertyBag` merges into what the bag holds. It is false if a write is refused, and throws a
// `CWireObject::PropError` if a nested bag cannot be opened. What was written until then stays, but
// is not counted in ZQ_TOTAL.

#include <cstdint>
#include <optional>

#include "platform/threads/monitor.h"
#include "veklibhelper/zqconfig_params.h"
#include "veklibhelper/zqconfig_types.h"

namespace Veklibhelper500 {

// Statuses combine by their maximum.
enum DISPLAYSTATUS : std::int32_t {
  DISPLAYSTATUS_NONE = 0,
  DISPLAYSTATUS_RAISED = 1,
  DISPLAYSTATUS_HIGHEST = 2,
};

// Other values are the caller's, and are carried as they are.
enum DISPLAYOPTION : std::int32_t { DISPLAYOPTION_DEFAULT = 0 };

// What the administration tools show for an edge: a resource text and its arguments.
class VEK_API ZQMessageInfo : public Nimbra500::CRefCount {
  using Strings = Nimbra500::ZQArray<Nimbra500::SWCharString>;

 public:
  ZQMessageInfo() = default;
  ZQMessageInfo(DISPLAYSTATUS status, DISPLAYOPTION option, int resId, const Strings& strings)
      : m_status(status), m_option(option), m_resId(resId), m_strings(strings) {}

  virtual void setDisplayStatus(DISPLAYSTATUS status) { m_status = status; }
  virtual DISPLAYSTATUS getDisplayStatus() const { return m_status; }
  virtual void setDisplayOption(DISPLAYOPTION option) { m_option = option; }
  virtual DISPLAYOPTION getDisplayOption() const { return m_option; }
  virtual void setResId(int resId) { m_resId = resId; }
  virtual int getResId() const { return m_resId; }
  virtual void setSubstStrings(const Strings& strings) { m_strings = strings; }
  virtual const Strings& getSubstStrings() const { return m_strings; }

  bool toPropertyBag(CWireObject& bag) const;

 private:
  DISPLAYSTATUS m_status = DISPLAYSTATUS_NONE;
  DISPLAYOPTION m_option = DISPLAYOPTION_DEFAULT;
  int m_resId = 0;
  Strings m_strings;
};

using StackZQMessageInfo = Nimbra500::CStackRefCount<ZQMessageInfo>;

template <class T>
class ZQCABScalarParam;
class ZQCABParamSetParam;

class VEK_API ZQCABParam : public ZQCParamBase<ZQCABScalarParam, ZQCABParamSetParam> {
 public:
  void setNeedsRestartToChange(bool needsRestart) { m_needsRestart = needsRestart; }
  bool getNeedsRestartToChange() const { return m_needsRestart; }

  // 0 means no error.
  std::int32_t getErrorId() const { return m_errorId; }
  virtual bool hasValidValue() const { return false; }

 protected:
  explicit ZQCABParam(const Nimbra500::SWCharString& name) : ZQCParamBase(name) {}

  bool addToPropertyBag(CWireObject& bag) const;

  // Writes what depends on the parameter's type. The monitor is held.
  virtual bool addToPropertyBagHelper(CWireObject& bag) const = 0;

  std::int32_t m_errorId = 0;

 private:
  friend class ZQCABParamSet;

  bool m_needsRestart = false;
  Uvo1001206::JTCMonitor m_monitor;
};

template <class T>
class VEK_API ZQCABScalarParam : public ZQCABParam {
 public:
  explicit ZQCABScalarParam(const Nimbra500::SWCharString& name) : ZQCABParam(name) {}
  ZQCABScalarParam(const Nimbra500::SWCharString& name, const T& value)
      : ZQCABParam(name), m_value(value) {}

  bool hasValidValue() const override { return m_value.has_value(); }
  void setValue(const T& value) { m_value = value; }

  // Records the value that was refused. The one in force stays.
  void setErrorInfo(const T& badValue, std::int32_t errorId) {
    m_badValue = badValue;
    m_errorId = errorId;
  }

 protected:
  bool addToPropertyBagHelper(CWireObject& bag) const override;

 private:
  std::optional<T> m_value;
  T m_badValue{};
};

using ZQCABLongParam = ZQCABScalarParam<std::int32_t>;
using ZQCABDoubleParam = ZQCABScalarParam<double>;
using ZQCABStringParam = ZQCABScalarParam<Nimbra500::SWCharString>;

extern template class ZQCABScalarParam<std::int32_t>;
extern template class ZQCABScalarParam<double>;
extern template class ZQCABScalarParam<Nimbra500::SWCharString>;

// Every setter gives the parameter of that name, made on first use, and changes only what it has
// arguments for. It throws `ZQCIncompatibleTypeException` if the parameter is of another type.
class VEK_API ZQCABParamSet : public Nimbra500::CRefCount {
  using Long = std::int32_t;
  using String = Nimbra500::SWCharString;
  using ParamPtr = Nimbra500::CSmartRefCountPtr<ZQCABParam>;

 public:
  const String& getName() const { return m_name; }
  ZQMessageInfo& getMessageInfo() { return m_messageInfo; }

  ZQCABLongParam& setLongParam(const String& name);
  ZQCABLongParam& setLongParam(const String& name, Long value);
  ZQCABLongParam& setLongParam(const String& name, Long badValue, Long errorId);
  ZQCABLongParam& setLongParam(const String& name, Long value, Long badValue, Long errorId);

  ZQCABDoubleParam& setDoubleParam(const String& name);
  ZQCABDoubleParam& setDoubleParam(const String& name, double value);
  ZQCABDoubleParam& setDoubleParam(const String& name, double badValue, Long errorId);
  ZQCABDoubleParam& setDoubleParam(const String& name, double value, double badValue, Long errorId);

  ZQCABStringParam& setStringParam(const String& name);
  ZQCABStringParam& setStringParam(const String& name, const String& value);
  ZQCABStringParam& setStringParam(const String& name, const String& badValue, Long errorId);
  ZQCABStringParam& setStringParam(const String& name, const String& value, const String& badValue,
                                   Long errorId);

  ZQCABParamSetParam& setParamSetParam(const String& name);

  void setParam(const String& name, ZQCABLongParam*& param) { param = &setLongParam(name); }
  void setParam(const String& name, ZQCABDoubleParam*& param) { param = &setDoubleParam(name); }
  void setParam(const String& name, ZQCABStringParam*& param) { param = &setStringParam(name); }

  // Copies a last good long, double or string with its error and restart flag; null gives null. A
  // parameter of this set that has a value and needs a restart to change is given back as it is.
  // Throws `ZQCNotFoundException` if `lastGood` has neither a value nor a refused one.
  ParamPtr setParam(Nimbra500::CSmartRefCountPtr<ZQCARParam> lastGood);

  // Takes the value of a desired long, double or string (0 or empty if it has none) as the one in
  // force, or with `asError` as the refused one. Throws `ZQCNotFoundException` for null.
  ParamPtr setParam(Nimbra500::CSmartRefCountPtr<ZQCRParam> desired, bool needsRestart,
                    bool asError, Long errorId);

  bool toPropertyBag(CWireObject& bag) const;

 protected:
  explicit ZQCABParamSet(const String& name) : m_name(name) {}

  ParamPtr findParam(const String& name) const;

 private:
  friend class ZQConfigActualBuilder;

  // Null leaves the value, or the error, as it is.
  template <class T>
  ZQCABScalarParam<T>& SetScalar(const String& name, const T* value, const T* badValue = nullptr,
                                 Long errorId = 0);

  template <class T>
  ZQCABParam& CopyScalar(const ZQCARScalarParam<T>& lastGood);
  template <class T>
  ZQCABParam& CopyScalar(const ZQCRScalarParam<T>& desired, bool asError, Long errorId);

  const String m_name;
  StackZQMessageInfo m_messageInfo;
  Uvo1001206::JTCMonitor m_monitor;
  ZQCNamedList<ZQCABParam> m_params VEK_GUARDED_BY(m_monitor);
};

class VEK_API ZQCABParamSetParam : public ZQCABParam {
 public:
  explicit ZQCABParamSetParam(const Nimbra500::SWCharString& name)
      : ZQCABParam(name), m_set(name) {}

  ZQCABParamSet& getValue() { return m_set; }

 protected:
  bool addToPropertyBagHelper(CWireObject& bag) const override;

 private:
  struct StackZQCABParamSet : Nimbra500::CStackRefCount<ZQCABParamSet> {
    explicit StackZQCABParamSet(const Nimbra500::SWCharString& name) : CStackRefCount(name) {}
  };

  StackZQCABParamSet m_set;
};

class VEK_API ZQConfigActualBuilder : public Nimbra500::CRefCount {
 public:
  // `helper` must outlive the builder. It is never called under one of the builder's locks.
  ZQConfigActualBuilder(ZQConfigBuilderHelper& helper, ZQConfigHelper::EdgeType edgeType,
                        const ZQKeepSet& keep)
      : m_helper(helper), m_edgeType(edgeType), m_keep(keep) {}

  // The set for the service or container of that name, made on first use.
  ZQCABParamSet& setParamSet(const Nimbra500::SWCharString& name);
  std::uint64_t numParamSets() const;

  // The greatest status of the sets, read in order until it is exactly `DISPLAYSTATUS_HIGHEST`.
  DISPLAYSTATUS getDisplayStatus() const;

  // Edges are matched by id and parameters by name. Also false for a set that the helper has no id
  // for, as for a standard service outside the keep set.
  bool toPropertyBag(CWireObject& bag) const;

 private:
  ZQConfigBuilderHelper& m_helper;
  const ZQConfigHelper::EdgeType m_edgeType;
  const ZQKeepSet m_keep;
  Uvo1001206::JTCMonitor m_monitor;
  ZQCNamedList<ZQCABParamSet> m_sets VEK_GUARDED_BY(m_monitor);
};

using StackZQConfigActualBuilder = Nimbra500::CStackRefCount<ZQConfigActualBuilder>;

}  // namespace Veklibhelper500
