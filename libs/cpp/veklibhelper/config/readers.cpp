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

std::optional<SWCharString> NameOfEntry(const ZQIdToNameMap& names, const CWireObject* entry) {
  std::int32_t id = 0;
  return GetValue(entry, ZQ_ID, id) ? NameOfId(names, id) : std::nullopt;
}

// Unlike `FindBagInArrayById`, this reports the entries without an id that it passes.
const CWireObject* FindEntry(const CWireObject* entries, std::int32_t id) {
  for (const CWireObject* entry : MemberBags(entries)) {
    std::int32_t found = 0;
    if (VEK_ASSERT(GetValue(entry, ZQ_ID, found), ReportedAs("0")) && found == id) return entry;
  }
  return nullptr;
}

bool HasValidCount(const ZQConfigBagPtr& entries) {
  return StoredTotal(entries.Get()).value_or(-1) >= 0;
}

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

ZQConfigReaderBase::ZQConfigReaderBase(ZQConfigSource* factory, const ZQKeepSet& keep)
    : m_factory(factory), m_keep(keep) {
  if (!factory) return;
  bool stale = true;
  factory->getConfigInfo(true, m_edges[kServiceEdge].entries, m_edges[kContainerEdge].entries,
                         stale);
  for (const EdgeType type : {kServiceEdge, kContainerEdge}) {
    m_edges[type].names = AskEdgeNames(*factory, type, keep).idToName;
  }
}

ZQConfigReaderBase::ZQConfigReaderBase(ZQConfigBagPtr services, ZQConfigBagPtr containers) {
  m_edges[kServiceEdge].entries = std::move(services);
  m_edges[kContainerEdge].entries = std::move(containers);
}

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
  for (const ArrayMember& member : ArrayMembers(m_edges[type].entries.Get())) {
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
  const auto& [entries, names] = m_edges[type];
  if (names.empty() || name.empty()) return nullptr;
  for (const CWireObject* entry : MemberBags(entries.Get())) {
    if (NameOfEntry(names, entry) == name) return SetOf<ZQCRParamSet>(entry, ZQ_CONFIG, name, type);
  }
  return nullptr;
}

ZQConfigReader::SetPtr ZQConfigReader::FindSet(EdgeType type, std::int32_t id) const {
  const auto& [entries, names] = m_edges[type];
  if (names.empty() || !HasValidCount(entries)) return nullptr;
  const SWCharString name = NameOfId(names, id).value_or(SWCharString());
  if (!VEK_ASSERT(!name.empty(), "Couldn't find name for service or container object id %1", id)) {
    return nullptr;
  }
  return SetOf<ZQCRParamSet>(FindEntry(entries.Get(), id), ZQ_CONFIG, name, type);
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
  const auto& [entries, names] = m_edges[type];
  for (const CWireObject* entry : MemberBags(entries.Get())) {
    SWCharString ownName;
    const bool matches = GetValue(entry, ZQ_PARENT_NAME, ownName)
                             ? ownName == name
                             : NameOfEntry(names, entry) == name;
    if (matches) return SetOf<ZQCARParamSet>(entry, ZQ_CONFIG_ACTUAL, name, type);
  }
  return nullptr;
}

ZQConfigActualReader::SetPtr ZQConfigActualReader::FindSet(EdgeType type, std::int32_t id) const {
  const auto& [entries, names] = m_edges[type];
  if (!HasValidCount(entries)) return nullptr;
  const std::optional<SWCharString> name = NameOfId(names, id);
  if (!VEK_ASSERT(name, "Couldn't find infoobject name for service or container object id %1",
                  id)) {
    return nullptr;
  }
  return SetOf<ZQCARParamSet>(FindEntry(entries.Get(), id), ZQ_CONFIG_ACTUAL, *name, type);
}

}  // namespace Veklibhelper500
