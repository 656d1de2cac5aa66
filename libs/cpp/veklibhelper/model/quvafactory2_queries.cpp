// The questions that a server can ask about its model.

#include "platform/base/trace.h"
#include "veklibhelper/config/array_bag.h"
#include "veklibhelper/config/edge_names.h"
#include "veklibhelper/config/value_access.h"
#include "veklibhelper/model/edges.h"
#include "veklibhelper/model/private_data.h"
#include "veklibhelper/model/records.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;
using namespace PropId;
using namespace ZQConfigHelper;

constexpr char kTraceSource[] = "quvafactory2";

bool IsAvailable(const ZQConfigBagPtr& object, const char* caller) {
  return VEK_ASSERT(object, ReportedAs("false"),
                    "QUVASimpleFactory2::%1 - service objects are not yet available.", caller);
}

bool AppendIfAvailable(const ZQConfigBagPtr& object, const char* caller,
                       std::vector<ZQConfigBagPtr>& objects) {
  if (!IsAvailable(object, caller)) return false;
  objects.push_back(object);
  return true;
}

bool HasText(const CWireObject* object, int id, const SWCharString& wanted) {
  SWCharString text;
  return GetValue(object, id, text) && text == wanted;
}

// `bag` is an array of objects, or one object if it has no count.
bool FindCuidByName(const CWireObject* bag, const SWCharString& name, SWCharString& cuid) {
  for (const CWireObject* object : StoredTotal(bag) ? MemberBags(bag) : std::vector{bag}) {
    if (HasText(object, ZQ_NAME, name) && GetValue(object, ZQ_CUID, cuid)) return true;
  }
  return false;
}

bool LookUpCuid(const ZQConfigBagPtr& bag, const char* caller, const char* noun,
                const SWCharString& name, SWCharString& cuid) {
  return VEK_ASSERT(FindCuidByName(bag.Get(), name, cuid), ReportedAs("rval"),
                    "QUVASimpleFactory2::%1 - could not find %2 object named [%3]", caller, noun,
                    name);
}

ZQConfigBagPtr FullEdges(const ZQConfigBagPtr& server, const EdgeArrays& arrays, const char* caller,
                         const char* noun) {
  VEK_ASSERT(server, ReportedAs("false"),
             "QUVASimpleFactory2::%1 - server object is NULL, can not get %2 edge", caller, noun);
  return Retain(NestedBag(server.Get(), arrays.full));
}

std::optional<std::int32_t> IdOfEdge(ZQConfigBuilderHelper& helper, EdgeType type,
                                     const SWCharString& name) {
  const ZQNameToIdMap ids = AskEdgeNames(helper, type, {}).nameToId;
  const auto found = ids.find(name);
  return found == ids.end() ? std::nullopt : std::optional(found->second);
}

// Gives the number of definitions that it has stored.
std::uint64_t ExtractPlaceholders(const CWireObject& definitions, PlaceholderMap& placeholders) {
  std::uint64_t count = 0;
  for (const CWireObject* definition : MemberBags(&definitions)) {
    SWCharString name;
    SWCharString value;
    if (!GetValue(definition, ZQ_NAME, name)) continue;
    if (GetValue(definition, ZQ_VALUE, value)) {
      placeholders[name] = value;
      ++count;
    } else {
      VEK_ASSERT(false, "ExtractPlaceholders - Could not find a value for placeholder %1", name);
    }
  }
  return count;
}

// False only if there is no object. The reports call it by two names.
bool AddPlaceholdersOf(const ZQConfigBagPtr& object, const char* noun, const char* typeName,
                       PlaceholderMap& placeholders) {
  if (!object) {
    return VEK_ASSERT(false,
                      "QUVASimpleFactory2::getPlaceholderMap - %1 object not yet available; can "
                      "not create placeholder map",
                      noun);
  }
  const CWireObject* definitions = NestedBag(object.Get(), ZQ_PLACEHOLDERS);
  if (!definitions) {
    VEK_ASSERT(false,
               "QUVASimpleFactory2::getPlaceholderMap - %1 object is missing ZQ_PLACEHOLDERS",
               typeName);
  } else if (ExtractPlaceholders(*definitions, placeholders) == 0) {
    VEK_TRACE(
        "QUVASimpleFactory2::getPlaceholderMap - Warning: no placeholders found in the %1 object",
        typeName);
  }
  return true;
}

}  // namespace

// ---- Objects.

bool QUVASimpleFactory2::getParentServiceObjects(BagList& objects, const ZQKeepSet& keep) const {
  const ZQConfigBagPtr services = m_pd->getServices();
  if (!IsAvailable(services, __func__)) return false;
  for (const CWireObject* service : MemberBags(services.Get())) {
    SWCharString name;
    GetValue(service, ZQ_NAME, name);
    if (!shouldExcludeService(keep, name)) objects.push_back(Retain(service));
  }
  return true;
}

bool QUVASimpleFactory2::getParentEnterpriseNodeObject(BagList& objects) const {
  return AppendIfAvailable(m_pd->getEnterpriseNode(), __func__, objects);
}

bool QUVASimpleFactory2::getParentContainerObject(BagList& objects) const {
  return AppendIfAvailable(m_pd->getServiceContainer(), __func__, objects);
}

bool QUVASimpleFactory2::lookupSmartServerObjectsByCUID(const CuidList& cuids,
                                                        BagList& objects) const {
  const ZQConfigBagPtr services = m_pd->getServices();
  const ZQConfigBagPtr others[] = {m_pd->getServiceContainer(), m_pd->getServerObject(),
                                   m_pd->getEnterpriseNode(), m_pd->getInstall()};
  for (const SWCharString& cuid : cuids) {
    for (const CWireObject* service : MemberBags(services.Get())) {
      if (HasText(service, ZQ_CUID, cuid)) objects.push_back(Retain(service));
    }
    for (const ZQConfigBagPtr& other : others) {
      if (!HasText(other.Get(), ZQ_CUID, cuid)) continue;
      objects.push_back(other);
      break;
    }
  }
  return true;
}

bool QUVASimpleFactory2::lookupParentServiceCUIDByName(const SWCharString& name,
                                                       SWCharString& cuid) const {
  return LookUpCuid(m_pd->getServices(), __func__, "service", name, cuid);
}

bool QUVASimpleFactory2::lookupParentServiceContainerCUIDByName(const SWCharString& name,
                                                                SWCharString& cuid) const {
  return LookUpCuid(m_pd->getServiceContainer(), __func__, "container", name, cuid);
}

// ---- The same as records.

bool QUVASimpleFactory2::getParentServiceObjects(Records& records) const {
  BagList objects;
  return getParentServiceObjects(objects, {}) && ConvertFromWireObject(objects, records);
}

bool QUVASimpleFactory2::getParentServiceObjects(Records3& records) const {
  BagList objects;
  return getParentServiceObjects(objects, {}) && ConvertFromEx3WireObject(objects, records);
}

bool QUVASimpleFactory2::getParentEnterpriseNodeObject(Records& records) const {
  BagList objects;
  return getParentEnterpriseNodeObject(objects) && ConvertFromWireObject(objects, records);
}

bool QUVASimpleFactory2::getParentEnterpriseNodeObject(Records3& records) const {
  BagList objects;
  return getParentEnterpriseNodeObject(objects) && ConvertFromEx3WireObject(objects, records);
}

bool QUVASimpleFactory2::getParentContainerObject(Records& records) const {
  BagList objects;
  return getParentContainerObject(objects) && ConvertFromWireObject(objects, records);
}

bool QUVASimpleFactory2::getParentContainerObject(Records3& records) const {
  BagList objects;
  return getParentContainerObject(objects) && ConvertFromEx3WireObject(objects, records);
}

bool QUVASimpleFactory2::lookupSmartServerObjectsByCUID(const CuidList& cuids, const SWCharString&,
                                                        Records& records) const {
  BagList objects;
  return lookupSmartServerObjectsByCUID(cuids, objects) && ConvertFromWireObject(objects, records);
}

bool QUVASimpleFactory2::lookupSmartServerObjectsByCUID(const CuidList& cuids, const SWCharString&,
                                                        Records3& records) const {
  BagList objects;
  return lookupSmartServerObjectsByCUID(cuids, objects) &&
         ConvertFromEx3WireObject(objects, records);
}

// ---- Edges.

CSmartRefCountPtr<CWireObject> QUVASimpleFactory2::GetEdgeBag(ZQConfigBagPtr edges,
                                                              std::int32_t id) {
  const CWireObject* edge = FindBagInArrayById(edges.Get(), id);
  return edge ? MakeRef<CWireObject>(*edge) : nullptr;
}

CSmartRefCountPtr<CWireObject> QUVASimpleFactory2::getServiceEdge(std::int32_t id) const {
  return GetEdgeBag(FullEdges(m_pd->getServerObject(), kServiceEdges, __func__, "service"), id);
}

CSmartRefCountPtr<CWireObject> QUVASimpleFactory2::getContainerEdge(std::int32_t id) const {
  return GetEdgeBag(FullEdges(m_pd->getServerObject(), kContainerEdges, __func__, "container"), id);
}

CSmartRefCountPtr<CWireObject> QUVASimpleFactory2::getServiceEdge(const SWCharString& name) {
  const auto id = IdOfEdge(*this, kServiceEdge, name);
  return id ? getServiceEdge(*id) : nullptr;
}

CSmartRefCountPtr<CWireObject> QUVASimpleFactory2::getContainerEdge(const SWCharString& name) {
  const auto id = IdOfEdge(*this, kContainerEdge, name);
  return id ? getContainerEdge(*id) : nullptr;
}

// ---- Placeholders.

bool QUVASimpleFactory2::getPlaceholderMap(PlaceholderMap& placeholders) const {
  PlaceholderMap found;
  if (!AddPlaceholdersOf(m_pd->getInstall(), "install", "Install", found) ||
      !AddPlaceholdersOf(m_pd->getEnterpriseNode(), "Enterprise Node", "EnterpriseNode", found)) {
    return false;
  }
  for (const auto& [name, text] : found) placeholders[name] = text;
  return true;
}

bool QUVASimpleFactory2::getInvertedPlaceholderMap(PlaceholderMap& namesByText) const {
  PlaceholderMap placeholders;
  if (!getPlaceholderMap(placeholders)) return false;
  for (const auto& [name, text] : placeholders) namesByText[text] = name;
  return true;
}

}  // namespace Veklibhelper500
