#include <optional>

#include "platform/base/trace.h"
#include "veklibhelper/config/array_bag.h"
#include "veklibhelper/config/edge_names.h"
#include "veklibhelper/config/value_access.h"
#include "veklibhelper/property_ids.h"
#include "veklibhelper/zqconfig_reader.h"

namespace Veklibhelper500 {

using namespace Nimbra500;
using namespace PropId;
using namespace ZQConfigHelper;

namespace {

constexpr char kTraceSource[] = "zqconfighelper";

std::optional<SWCharString> NameOfId(const ZQIdToNameMap& names, std::int32_t id) {
  const auto found = names.find(id);
  return found == names.end() ? std::nullopt : std::optional(found->second);
}

bool HasValidCount(const CWireObject* entries) { return StoredTotal(entries).value_or(-1) >= 0; }

// The set in the property `id` of `entry`; null without an entry.
template <class Set>
CSmartRefCountPtr<Set> SetOf(const CWireObject* entry, int id, const SWCharString& name,
                             EdgeType type) {
  if (!entry) return nullptr;
  ZQConfigBagPtr bag = CopyOfBag(entry, id);
  if (!bag) bag = MakeRef<CWireObject>();
  return MakeRef<Set>(std::move(bag), name, type);
}

}  // namespace

ZQConfigReaderBase::Edges::Edges(ZQConfigBagPtr entries, ZQIdToNameMap names)
    : m_entries(std::move(entries)), m_names(std::move(names)), m_byId(IndexById(m_entries.Get())) {
  for (const ArrayMember& member : ArrayMembers(m_entries.Get())) {
    if (!member.bag) continue;
    const std::optional<std::int32_t> id = StoredLong(member.bag, ZQ_ID);
    if (!id && !m_firstWithoutId) m_firstWithoutId = member.id;

    std::optional<SWCharString> name = id ? NameOfId(m_names, *id) : std::nullopt;
    if (name) m_byName.emplace(*name, member.id);
    if (SWCharString ownName; GetValue(member.bag, ZQ_PARENT_NAME, ownName)) name = ownName;
    if (name) m_byOwnName.emplace(*name, member.id);
  }
}

const CWireObject* ZQConfigReaderBase::Edges::FindById(std::int32_t id) const {
  const auto found = m_byId.find(id);
  const bool exists = found != m_byId.end();
  VEK_ASSERT(!m_firstWithoutId || (exists && found->second < *m_firstWithoutId), ReportedAs("0"));
  return exists ? NestedBag(entries(), found->second) : nullptr;
}

const CWireObject* ZQConfigReaderBase::Edges::FindByName(const SWCharString& name) const {
  return FindBagInArray(entries(), m_byName, name);
}

const CWireObject* ZQConfigReaderBase::Edges::FindByOwnName(const SWCharString& name) const {
  return FindBagInArray(entries(), m_byOwnName, name);
}

ZQConfigReaderBase::ZQConfigReaderBase(ZQConfigSource* factory, const ZQKeepSet& keep)
    : m_factory(factory), m_keep(keep) {
  if (!factory) return;
  ZQConfigBagPtr entries[2];
  bool stale = true;
  factory->getConfigInfo(true, entries[kServiceEdge], entries[kContainerEdge], stale);
  for (const EdgeType type : {kServiceEdge, kContainerEdge}) {
    m_edges[type] = Edges(entries[type], AskEdgeNames(*factory, type, keep).idToName);
  }
}

ZQConfigReaderBase::ZQConfigReaderBase(ZQConfigBagPtr services, ZQConfigBagPtr containers)
    : m_edges{Edges(std::move(services), {}), Edges(std::move(containers), {})} {}

bool ZQConfigReaderBase::getServiceIds(std::vector<std::int32_t>& ids) const {
  return AppendIds(kServiceEdge, ids);
}

bool ZQConfigReaderBase::getContainerIds(std::vector<std::int32_t>& ids) const {
  return AppendIds(kContainerEdge, ids);
}

bool ZQConfigReaderBase::getServiceNames(ZQArray<SWCharString>& names) const {
  return GetConfigEntryNames(kServiceEdge, names);
}

bool ZQConfigReaderBase::getContainerNames(ZQArray<SWCharString>& names) const {
  return GetConfigEntryNames(kContainerEdge, names);
}

bool ZQConfigReaderBase::isConfigStale() const { return m_factory && m_factory->isConfigStale(); }

bool ZQConfigReaderBase::AppendIds(EdgeType type, std::vector<std::int32_t>& ids) const {
  for (const ArrayMember& member : ArrayMembers(m_edges[type].entries())) {
    VEK_ASSERT(member.bag, ReportedAs("0"));
    if (std::int32_t id; GetValue(member.bag, ZQ_ID, id)) ids.push_back(id);
  }
  return true;
}

bool ZQConfigReaderBase::GetConfigEntryNames(EdgeType type, ZQArray<SWCharString>& names) const {
  std::vector<std::int32_t> ids;
  AppendIds(type, ids);
  if (ids.empty() || !m_factory) return true;

  const EdgeNames current = AskEdgeNames(*m_factory, type, {});
  for (const std::int32_t id : ids) {
    if (const auto name = NameOfId(current.idToName, id)) names.push_back(*name);
  }
  return true;
}

// ---- The desired side, to which an empty name is none.

ZQConfigReader::SetPtr ZQConfigReader::getServiceParams(const SWCharString& name) const {
  return FindSet(kServiceEdge, name);
}

ZQConfigReader::SetPtr ZQConfigReader::getServiceParams(std::int32_t id) const {
  return FindSet(kServiceEdge, id);
}

ZQConfigReader::SetPtr ZQConfigReader::getContainerParams(const SWCharString& name) const {
  return FindSet(kContainerEdge, name);
}

ZQConfigReader::SetPtr ZQConfigReader::getContainerParams(std::int32_t id) const {
  return FindSet(kContainerEdge, id);
}

ZQConfigReader* ZQConfigReader::getUpdatedConfigInfo() const {
  return m_factory ? MakeRef<ZQConfigReader>(m_factory, m_keep).Detach() : nullptr;
}

ZQConfigReader::SetPtr ZQConfigReader::FindSet(EdgeType type, const SWCharString& name) const {
  if (name.empty()) return nullptr;
  return SetOf<ZQCRParamSet>(m_edges[type].FindByName(name), ZQ_CONFIG, name, type);
}

ZQConfigReader::SetPtr ZQConfigReader::FindSet(EdgeType type, std::int32_t id) const {
  const Edges& edges = m_edges[type];
  if (edges.names().empty() || !HasValidCount(edges.entries())) return nullptr;
  const SWCharString name = NameOfId(edges.names(), id).value_or(SWCharString());
  if (!VEK_ASSERT(!name.empty(), "Couldn't find name for service or container object id %1", id)) {
    return nullptr;
  }
  return SetOf<ZQCRParamSet>(edges.FindById(id), ZQ_CONFIG, name, type);
}

// ---- The actual side.

ZQConfigActualReader::SetPtr ZQConfigActualReader::getServiceParams(
    const SWCharString& name) const {
  return FindSet(kServiceEdge, name);
}

ZQConfigActualReader::SetPtr ZQConfigActualReader::getServiceParams(std::int32_t id) const {
  return FindSet(kServiceEdge, id);
}

ZQConfigActualReader::SetPtr ZQConfigActualReader::getContainerParams(
    const SWCharString& name) const {
  return FindSet(kContainerEdge, name);
}

ZQConfigActualReader::SetPtr ZQConfigActualReader::getContainerParams(std::int32_t id) const {
  return FindSet(kContainerEdge, id);
}

ZQConfigActualReader* ZQConfigActualReader::getUpdatedConfigActualInfo() const {
  return m_factory ? MakeRef<ZQConfigActualReader>(m_factory, m_keep).Detach() : nullptr;
}

ZQConfigActualReader::SetPtr ZQConfigActualReader::FindSet(EdgeType type,
                                                           const SWCharString& name) const {
  return SetOf<ZQCARParamSet>(m_edges[type].FindByOwnName(name), ZQ_CONFIG_ACTUAL, name, type);
}

ZQConfigActualReader::SetPtr ZQConfigActualReader::FindSet(EdgeType type, std::int32_t id) const {
  const Edges& edges = m_edges[type];
  if (!HasValidCount(edges.entries())) return nullptr;
  const std::optional<SWCharString> name = NameOfId(edges.names(), id);
  if (!VEK_ASSERT(name, "Couldn't find infoobject name for service or container object id %1",
                  id)) {
    return nullptr;
  }
  return SetOf<ZQCARParamSet>(edges.FindById(id), ZQ_CONFIG_ACTUAL, *name, type);
}

}  // namespace Veklibhelper500
