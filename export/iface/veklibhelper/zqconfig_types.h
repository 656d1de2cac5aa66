#pragma once

// What the readers and builders of a server's configuration have in common.
//
// A server has an edge to each service that it hosts and to each service container that it runs,
// and each edge has two sets of named parameters: the desired one, which the central server sends,
// and the actual one, in which the server reports what it applied. The actual set that was reported
// last comes back as the "last good" one. Names are compared exactly, case included.

#include <concepts>
#include <cstdint>
#include <map>
#include <type_traits>
#include <vector>

#include "platform/base/containers.h"
#include "platform/base/export.h"
#include "platform/base/ref_count.h"
#include "platform/base/string.h"
#include "veklibhelper/wireob.h"

namespace Veklibhelper500 {

namespace ZQConfigHelper {

enum EdgeType : std::int32_t { kNoEdge = -1, kServiceEdge = 0, kContainerEdge = 1 };

}  // namespace ZQConfigHelper

// Only builders throw these. To a reader, what is missing or malformed is null or false.
class VEK_API ZQCException {
 protected:
  ZQCException() = default;
};
class VEK_API ZQCAlreadyDefinedException : public ZQCException {};
class VEK_API ZQCIncompatibleTypeException : public ZQCException {};
class VEK_API ZQCBadlyFormedConfigBag : public ZQCException {};
class VEK_API ZQCNotFoundException : public ZQCException {};

using ZQConfigBagPtr = Nimbra500::CSmartRefCountPtr<const CWireObject>;
using ZQIdToNameMap = std::map<std::int32_t, Nimbra500::SWCharString>;
using ZQNameToIdMap = std::map<Nimbra500::SWCharString, std::int32_t>;

// The standard services, which the library configures itself, are hidden from whoever does not name
// them in such a set.
using ZQKeepSet = Nimbra500::ZQSet<Nimbra500::SWCharString>;

// Knows the names of the objects that a server's edges lead to. Each operation adds the same pairs
// to both maps.
class VEK_API ZQConfigBuilderHelper {
 public:
  virtual bool getParentEnterpriseNodeNameAndIdMaps(ZQIdToNameMap& idToName,
                                                    ZQNameToIdMap& nameToId) = 0;
  virtual bool getParentServiceNameAndIdMaps(ZQIdToNameMap& idToName, ZQNameToIdMap& nameToId,
                                             const ZQKeepSet& keep) = 0;
  virtual bool getParentContainerNameAndIdMaps(ZQIdToNameMap& idToName,
                                               ZQNameToIdMap& nameToId) = 0;

 protected:
  ~ZQConfigBuilderHelper() = default;
};

// The configuration-driven factory, as the readers see it.
class VEK_API ZQConfigSource : public ZQConfigBuilderHelper {
 public:
  // Shares the server's two edge arrays, which must never change afterwards. One that is missing
  // leaves its argument alone. The first and last arguments have no meaning.
  virtual bool getConfigInfo(bool, ZQConfigBagPtr& services, ZQConfigBagPtr& containers, bool&) = 0;
  virtual bool isConfigStale() = 0;

 protected:
  ~ZQConfigSource() = default;
};

// What a parameter can hold, other than a nested set.
template <class T>
concept ZQConfigNumber = std::same_as<T, std::int32_t> || std::same_as<T, double>;
template <class T>
concept ZQConfigText = std::same_as<T, Nimbra500::SWCharString>;
template <class T>
concept ZQConfigValue = ZQConfigNumber<T> || ZQConfigText<T>;

// The bounds of a range: numbers of the parameter's own type, or the lengths of a text.
template <ZQConfigValue T>
using ZQConfigBound = std::conditional_t<ZQConfigText<T>, std::int32_t, T>;

// The root of a family of parameters, whose members are `Scalar<T>` and `SetParam`. A getter gives
// this very object as that member, or null; it adds no reference.
template <template <class> class Scalar, class SetParam>
class VEK_API ZQCParamBase : public Nimbra500::CRefCount {
 public:
  const Nimbra500::SWCharString& getName() const { return m_name; }

  template <ZQConfigValue T>
  const Scalar<T>* as() const {
    return dynamic_cast<const Scalar<T>*>(this);
  }
  template <ZQConfigValue T>
  Scalar<T>* as() {
    return dynamic_cast<Scalar<T>*>(this);
  }

  const Scalar<std::int32_t>* getLong() const { return as<std::int32_t>(); }
  const Scalar<double>* getDouble() const { return as<double>(); }
  const Scalar<Nimbra500::SWCharString>* getString() const { return as<Nimbra500::SWCharString>(); }
  const SetParam* getParamSet() const { return dynamic_cast<const SetParam*>(this); }

  Scalar<std::int32_t>* getLong() { return as<std::int32_t>(); }
  Scalar<double>* getDouble() { return as<double>(); }
  Scalar<Nimbra500::SWCharString>* getString() { return as<Nimbra500::SWCharString>(); }
  SetParam* getParamSet() { return dynamic_cast<SetParam*>(this); }

  bool isLong() const { return getLong() != nullptr; }
  bool isDouble() const { return getDouble() != nullptr; }
  bool isString() const { return getString() != nullptr; }
  bool isParamSet() const { return getParamSet() != nullptr; }

 protected:
  explicit ZQCParamBase(const Nimbra500::SWCharString& name) : m_name(name) {}

 private:
  Nimbra500::SWCharString m_name;
};

// A builder's sets, or a set's parameters, in the order in which they were made. It has no lock.
template <class Item>
class ZQCNamedList {
 public:
  Item* Find(const Nimbra500::SWCharString& name) const {
    const auto found = m_byName.find(name);
    return found == m_byName.end() ? nullptr : found->second;
  }

  // The item of that name. If there is none, it is the one that `make` gives.
  Item& Open(const Nimbra500::SWCharString& name, auto make) {
    Item*& item = m_byName[name];
    if (!item) item = m_items.emplace_back(make()).Get();
    return *item;
  }

  std::size_t size() const { return m_items.size(); }
  auto begin() const { return m_items.begin(); }
  auto end() const { return m_items.end(); }

 private:
  std::vector<Nimbra500::CSmartRefCountPtr<Item>> m_items;
  std::map<Nimbra500::SWCharString, Item*> m_byName;  // Null where making the item has failed.
};

}  // namespace Veklibhelper500
