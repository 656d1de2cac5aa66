#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "veklibhelper/zqconfig_params.h"
#include "veklibhelper/zqconfig_types.h"

namespace Veklibhelper500 {

// A snapshot of a server's edges and of their names. It never changes, so any thread may use it.
// The sets that it hands out may outlive it.
class VEK_API ZQConfigReaderBase : public Nimbra500::CRefCount {
 public:
  // `factory` may be null, and otherwise must outlive the reader.
  ZQConfigReaderBase(ZQConfigSource* factory, const ZQKeepSet& keep);

  // Without a factory no edge has a name. Either array may be null, and neither may change
  // afterwards.
  ZQConfigReaderBase(ZQConfigBagPtr services, ZQConfigBagPtr containers);

  // Append the edges' object ids in order, those of standard services too. Always true.
  bool getServiceIds(std::vector<std::int32_t>& ids) const;
  bool getContainerIds(std::vector<std::int32_t>& ids) const;

  // Append the names that the factory has for these ids now. A standard service is never among
  // them, whatever the keep set. Always true.
  bool getServiceNames(Nimbra500::ZQArray<Nimbra500::SWCharString>& names) const;
  bool getContainerNames(Nimbra500::ZQArray<Nimbra500::SWCharString>& names) const;

  // The factory's answer; false without one.
  bool isConfigStale() const;

 protected:
  // The edges of one type. Of several that a look-up would suit, it gives the first.
  class Edges {
   public:
    Edges() = default;
    Edges(ZQConfigBagPtr entries, ZQIdToNameMap names);

    const CWireObject* entries() const { return m_entries.Get(); }
    const ZQIdToNameMap& names() const { return m_names; }

    // Asserts, once, if edges without an id come before the one that is wanted.
    const CWireObject* FindById(std::int32_t id) const;

    // By the factory's name for the edge, and by its ZQ_PARENT_NAME or else the factory's.
    const CWireObject* FindByName(const Nimbra500::SWCharString& name) const;
    const CWireObject* FindByOwnName(const Nimbra500::SWCharString& name) const;

   private:
    ZQConfigBagPtr m_entries;
    ZQIdToNameMap m_names;

    // Property ids in `m_entries`.
    std::map<std::int32_t, int> m_byId;
    std::map<Nimbra500::SWCharString, int> m_byName;
    std::map<Nimbra500::SWCharString, int> m_byOwnName;
    std::optional<int> m_firstWithoutId;
  };

  std::array<Edges, 2> m_edges;  // By edge type.
  ZQConfigSource* m_factory = nullptr;
  ZQKeepSet m_keep;

 private:
  bool AppendIds(ZQConfigHelper::EdgeType type, std::vector<std::int32_t>& ids) const;
  bool GetConfigEntryNames(ZQConfigHelper::EdgeType type,
                           Nimbra500::ZQArray<Nimbra500::SWCharString>& names) const;
};

// Reads the desired parameters. A look-up gives null for an edge that is missing or has no name,
// and an empty set for one without parameters. An id that has no name is reported as an assertion.
class VEK_API ZQConfigReader : public ZQConfigReaderBase {
  using SetPtr = Nimbra500::CSmartRefCountPtr<ZQCRParamSet>;

 public:
  using ZQConfigReaderBase::ZQConfigReaderBase;

  SetPtr getServiceParams(const Nimbra500::SWCharString& name) const;
  SetPtr getServiceParams(std::int32_t id) const;
  SetPtr getContainerParams(const Nimbra500::SWCharString& name) const;
  SetPtr getContainerParams(std::int32_t id) const;

  // A new reader of what the factory holds now, which the caller releases. Null without a factory.
  [[nodiscard]] ZQConfigReader* getUpdatedConfigInfo() const;
};

// Reads the last good parameters, in the same way. But to a look-up by name, an edge that has a
// ZQ_PARENT_NAME goes by that name, whatever the factory calls it.
class VEK_API ZQConfigActualReader : public ZQConfigReaderBase {
  using SetPtr = Nimbra500::CSmartRefCountPtr<ZQCARParamSet>;

 public:
  using ZQConfigReaderBase::ZQConfigReaderBase;

  SetPtr getServiceParams(const Nimbra500::SWCharString& name) const;
  SetPtr getServiceParams(std::int32_t id) const;
  SetPtr getContainerParams(const Nimbra500::SWCharString& name) const;
  SetPtr getContainerParams(std::int32_t id) const;

  [[nodiscard]] ZQConfigActualReader* getUpdatedConfigActualInfo() const;
};

}  // namespace Veklibhelper500
