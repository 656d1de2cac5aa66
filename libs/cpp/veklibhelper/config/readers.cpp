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

// What sets the desired side and the actual side apart.
struct Side {
  int property;              // Of an edge, the one that holds its set.
  bool needsNames;           // An empty name, or edges without names, find nothing.
  bool byOwnName;            // A name finds an edge by its ZQ_PARENT_NAME first.
  const char* unnamedId;     // The assertion for an id without a name.
  const char* unnamedShown;  // And the condition that it shows.
};

constexpr Side kDesired{ZQ_CONFIG, true, false,
                        "Couldn't find name for service or container object id %1",
                        "!name.empty()"};
constexpr Side kActual{ZQ_CONFIG_ACTUAL, false, true,
                       "Couldn't find infoobject name for service or container object id %1",
                       "name"};

// `edgesByType` is a reader's m_edges.
template <class Set>
CSmartRefCountPtr<Set> FindSet(const Side& side, const auto& edgesByType, EdgeType type,
                               const SWCharString& name) {
  if (side.needsNames && name.empty()) return nullptr;
  const auto& edges = edgesByType[type];
  const CWireObject* entry = side.byOwnName ? edges.FindByOwnName(name) : edges.FindByName(name);
  return SetOf<Set>(entry, side.property, name, type);
}

template <class Set>
CSmartRefCountPtr<Set> FindSet(const Side& side, const auto& edgesByType, EdgeType type,
                               std::int32_t id) {
  const auto& edges = edgesByType[type];
  if (side.needsNames && edges.names().empty()) return nullptr;
  if (!HasValidCount(edges.entries())) return nullptr;
  std::optional<SWCharString> name = NameOfId(edges.names(), id);
  if (side.needsNames && name && name->empty()) name.reset();
  if (!VEK_ASSERT(name, ReportedAs(side.unnamedShown), side.unnamedId, id)) return nullptr;
  return SetOf<Set>(edges.FindById(id), side.property, *name, type);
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
  return FindSet<ZQCRParamSet>(kDesired, m_edges, kServiceEdge, name);
}

ZQConfigReader::SetPtr ZQConfigReader::getServiceParams(std::int32_t id) const {
  return FindSet<ZQCRParamSet>(kDesired, m_edges, kServiceEdge, id);
}

ZQConfigReader::SetPtr ZQConfigReader::getContainerParams(const SWCharString& name) const {
  return FindSet<ZQCRParamSet>(kDesired, m_edges, kContainerEdge, name);
}

ZQConfigReader::SetPtr ZQConfigReader::getContainerParams(std::int32_t id) const {
  return FindSet<ZQCRParamSet>(kDesired, m_edges, kContainerEdge, id);
}

ZQConfigReader* ZQConfigReader::getUpdatedConfigInfo() const {
  return m_factory ? MakeRef<ZQConfigReader>(m_factory, m_keep).Detach() : nullptr;
}

// ---- The actual side.

ZQConfigActualReader::SetPtr ZQConfigActualReader::getServiceParams(
    const SWCharString& name) const {
  return FindSet<ZQCARParamSet>(kActual, m_edges, kServiceEdge, name);
}

ZQConfigActualReader::SetPtr ZQConfigActualReader::getServiceParams(std::int32_t id) const {
  return FindSet<ZQCARParamSet>(kActual, m_edges, kServiceEdge, id);
}

ZQConfigActualReader::SetPtr ZQConfigActualReader::getContainerParams(
    const SWCharString& name) const {
  return FindSet<ZQCARParamSet>(kActual, m_edges, kContainerEdge, name);
}

ZQConfigActualReader::SetPtr ZQConfigActualReader::getContainerParams(std::int32_t id) const {
  return FindSet<ZQCARParamSet>(kActual, m_edges, kContainerEdge, id);
}

ZQConfigActualReader* ZQConfigActualReader::getUpdatedConfigActualInfo() const {
  return m_factory ? MakeRef<ZQConfigActualReader>(m_factory, m_keep).Detach() : nullptr;
}

}  // namespace Veklibhelper500
