#pragma once

// Parameter sets and parameters as they are read: ZQCR... on the desired side, ZQCAR... on the
// actual side. None of them ever changes, so any thread may use them, and each keeps its bag alive.
// A bag may be null, and must not change once it is given to one of them. An output argument is
// written only when the result is true.

#include <cstdint>
#include <map>
#include <utility>

#include "veklibhelper/zqconfig_types.h"

namespace Veklibhelper500 {

// An array bag of parameter bags.
class VEK_API ZQCReadParamSet : public Nimbra500::CRefCount {
 public:
  // That of the service, of the container, or of the parameter that holds this set.
  const Nimbra500::SWCharString& getSetName() const { return m_name; }
  ZQConfigHelper::EdgeType getEdgeType() const { return m_edgeType; }

  // Appends the parameters' names in order. Always true.
  bool getParamList(Nimbra500::ZQArray<Nimbra500::SWCharString>& names) const;

 protected:
  // Gives the property id of the first member of each name.
  using Indexer = std::map<Nimbra500::SWCharString, int> (*)(const CWireObject* array);

  ZQCReadParamSet(ZQConfigBagPtr bag, const Nimbra500::SWCharString& name,
                  ZQConfigHelper::EdgeType edgeType, Indexer indexer);

  // A copy of the parameter's bag, or null.
  ZQConfigBagPtr CopyOfParam(const Nimbra500::SWCharString& name) const;

 private:
  ZQConfigBagPtr m_bag;
  std::map<Nimbra500::SWCharString, int> m_members;
  Nimbra500::SWCharString m_name;
  ZQConfigHelper::EdgeType m_edgeType;
};

// ---- The desired side.

template <class T>
class ZQCRScalarParam;
class ZQCRParamSetParam;

// Its class follows from the kind of its value, or else of its default.
class VEK_API ZQCRParam : public ZQCParamBase<ZQCRScalarParam, ZQCRParamSetParam> {
 public:
  virtual bool isUnknownType() const { return false; }

  bool hasValue() const;
  bool getOrderNumber(std::int32_t& order) const;
  bool getGroupNumber(std::int32_t& group) const;

 protected:
  ZQCRParam(const Nimbra500::SWCharString& name, ZQConfigBagPtr bag)
      : ZQCParamBase(name), m_bag(std::move(bag)) {}

  ZQConfigBagPtr m_bag;
};

class VEK_API ZQCRParamSet : public ZQCReadParamSet {
 public:
  ZQCRParamSet(ZQConfigBagPtr bag, const Nimbra500::SWCharString& name,
               ZQConfigHelper::EdgeType edgeType);

  // The first of that name, or null.
  Nimbra500::CSmartRefCountPtr<ZQCRParam> getParam(const Nimbra500::SWCharString& name) const;
};

// Indices count from 0. A count is what the sender claims; the n-th item may be missing.
template <class T>
class VEK_API ZQCRScalarParam : public ZQCRParam {
  using Bound = ZQConfigBound<T>;

 public:
  ZQCRScalarParam(const Nimbra500::SWCharString& name, ZQConfigBagPtr bag)
      : ZQCRParam(name, std::move(bag)) {}

  bool getValue(T& value) const;
  bool getDefaultValue(T& value) const;

  std::uint64_t getNValidValues() const;
  bool getNthValidValue(std::uint64_t n, T& value) const;

  std::uint64_t getNRanges() const requires ZQConfigNumber<T> { return CountBounds(); }
  bool getNthRange(std::uint64_t n, Bound& min, Bound& max) const requires ZQConfigNumber<T> {
    return ReadBounds(n, min, max);
  }

  std::uint64_t getNLengthLimits() const requires ZQConfigText<T> { return CountBounds(); }
  bool getNthLengthLimit(std::uint64_t n, Bound& min, Bound& max) const requires ZQConfigText<T> {
    return ReadBounds(n, min, max);
  }

 private:
  std::uint64_t CountBounds() const;
  bool ReadBounds(std::uint64_t n, Bound& min, Bound& max) const;
};

using ZQCRLongParam = ZQCRScalarParam<std::int32_t>;
using ZQCRDoubleParam = ZQCRScalarParam<double>;
using ZQCRStringParam = ZQCRScalarParam<Nimbra500::SWCharString>;

extern template class ZQCRScalarParam<std::int32_t>;
extern template class ZQCRScalarParam<double>;
extern template class ZQCRScalarParam<Nimbra500::SWCharString>;

class VEK_API ZQCRParamSetParam : public ZQCRParam {
 public:
  ZQCRParamSetParam(const Nimbra500::SWCharString& name, ZQConfigBagPtr bag)
      : ZQCRParam(name, std::move(bag)) {}

  // The nested set, or null.
  Nimbra500::CSmartRefCountPtr<ZQCRParamSet> getValue() const;
};

class VEK_API ZQCRUnknownTypeParam : public ZQCRParam {
 public:
  ZQCRUnknownTypeParam(const Nimbra500::SWCharString& name, ZQConfigBagPtr bag)
      : ZQCRParam(name, std::move(bag)) {}

  bool isUnknownType() const override { return true; }
};

// ---- The actual side.

template <class T>
class ZQCARScalarParam;
class ZQCARParamSetParam;

// Its class follows from the kind of its value, or else of the value that was refused.
class VEK_API ZQCARParam : public ZQCParamBase<ZQCARScalarParam, ZQCARParamSetParam> {
 public:
  virtual bool isUnknownType() const { return false; }

  bool hasValue() const;
  bool hasErrorInfo() const;

  // True for a parameter without a bag.
  bool getRequiresRestart() const;

  // Gives 0 when there is no error. False only for a parameter without a bag.
  bool getErrorId(std::int32_t& id) const;

 protected:
  ZQCARParam(const Nimbra500::SWCharString& name, ZQConfigBagPtr bag)
      : ZQCParamBase(name), m_bag(std::move(bag)) {}

  ZQConfigBagPtr m_bag;
};

class VEK_API ZQCARParamSet : public ZQCReadParamSet {
 public:
  ZQCARParamSet(ZQConfigBagPtr bag, const Nimbra500::SWCharString& name,
                ZQConfigHelper::EdgeType edgeType);

  // The first of that name, or null. Unlike `getParamList` it also sees a parameter that is stored
  // as a string holding its bag's text.
  Nimbra500::CSmartRefCountPtr<ZQCARParam> getParam(const Nimbra500::SWCharString& name) const;
};

template <class T>
class VEK_API ZQCARScalarParam : public ZQCARParam {
 public:
  ZQCARScalarParam(const Nimbra500::SWCharString& name, ZQConfigBagPtr bag)
      : ZQCARParam(name, std::move(bag)) {}

  bool getValue(T& value) const;
  bool getErroneousValue(T& value) const;
};

using ZQCARLongParam = ZQCARScalarParam<std::int32_t>;
using ZQCARDoubleParam = ZQCARScalarParam<double>;
using ZQCARStringParam = ZQCARScalarParam<Nimbra500::SWCharString>;

extern template class ZQCARScalarParam<std::int32_t>;
extern template class ZQCARScalarParam<double>;
extern template class ZQCARScalarParam<Nimbra500::SWCharString>;

class VEK_API ZQCARParamSetParam : public ZQCARParam {
 public:
  ZQCARParamSetParam(const Nimbra500::SWCharString& name, ZQConfigBagPtr bag)
      : ZQCARParam(name, std::move(bag)) {}

  // The nested set, or null.
  Nimbra500::CSmartRefCountPtr<ZQCARParamSet> getValue() const;
};

class VEK_API ZQCARUnknownTypeParam : public ZQCARParam {
 public:
  ZQCARUnknownTypeParam(const Nimbra500::SWCharString& name, ZQConfigBagPtr bag)
      : ZQCARParam(name, std::move(bag)) {}

  bool isUnknownType() const override { return true; }
  ZQConfigBagPtr getWireObject() const { return m_bag; }
};

}  // namespace Veklibhelper500
