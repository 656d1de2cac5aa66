#include "veklibhelper/model/version_check.h"

#include "platform/base/trace.h"
#include "veklibhelper/config/array_bag.h"
#include "veklibhelper/config/value_access.h"
#include "veklibhelper/model/edges.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;
using namespace PropId;

constexpr char kTraceSource[] = "quvafactory2";

bool VersionCheckEdge(const CWireObject& oldEdge, const CWireObject& incomingEdges,
                      const IdIndex& incomingIndex) {
  std::int32_t id = 0;
  if (!VEK_ASSERT(oldEdge.GetPropLong(ZQ_ID, id),
                  ReportedAs("oldEdge.GetPropLong( WP_ZQ_ID_N, id )"),
                  "VersionCheckEdges - malformed edge bag; missing ZQ_ID")) {
    return false;
  }
  const CWireObject* newEdge = FindBagInArray(&incomingEdges, incomingIndex, id);
  if (!newEdge) return true;

  std::int32_t newVersion = 0;
  std::int32_t oldVersion = 0;
  return VEK_ASSERT(newEdge->GetPropLong(ZQ_OBJ_VERSION, newVersion),
                    ReportedAs("newEdge->GetPropLong( WP_ZQ_OBJ_VERSION_N, newVer )"),
                    "VersionCheckEdges - incoming edge is missing its ZQ_OBJ_VERSION") &&
         VEK_ASSERT(oldEdge.GetPropLong(ZQ_OBJ_VERSION, oldVersion),
                    ReportedAs("oldEdge.GetPropLong( WP_ZQ_OBJ_VERSION_N, oldVer )"),
                    "VersionCheckEdges - baseline edge is missing its ZQ_OBJ_VERSION") &&
         newVersion >= oldVersion;
}

bool VersionCheckEdges(const CWireObject& baselineEdges, const CWireObject& incomingEdges) {
  const IdIndex index = IndexById(&incomingEdges);
  for (const ArrayMember& member : ArrayMembers(&baselineEdges)) {
    if (!VEK_ASSERT(member.exists, ReportedAs("baselineEdges.isExistingPropName( name )"),
                    "VersionCheckEdges - malformed array property bag of edges")) {
      return false;
    }
    if (member.bag && !VersionCheckEdge(*member.bag, incomingEdges, index)) return false;
  }
  return true;
}

bool EdgesAreCurrent(const CWireObject* baseline, const CWireObject* incoming,
                     const EdgeArrays& arrays) {
  const CWireObject* oldEdges = NestedBag(baseline, arrays.full);
  if (!oldEdges) return false;
  const CWireObject* newEdges = EdgesOf(incoming, arrays);
  if (!newEdges || VersionCheckEdges(*oldEdges, *newEdges)) return true;
  VEK_TRACE("VersionCheck - edges version check failed; version check failed.");
  return false;
}

}  // namespace

bool VersionCheck(const CWireObject* baseline, const CWireObject* incoming) {
  if (!baseline) {
    return VEK_ASSERT(incoming, ReportedAs("0"),
                      "VersionCheck - baseline object and new object are both NULL; can not "
                      "perform version check.") &&
           incoming->isExistingPropName(ZQ_OBJ_VERSION);
  }

  std::int32_t oldVersion = 0;
  std::int32_t newVersion = 0;
  if (!GetValue(baseline, ZQ_OBJ_VERSION, oldVersion)) return false;
  if (!GetValue(incoming, ZQ_OBJ_VERSION, newVersion)) return false;
  if (newVersion < oldVersion) {
    VEK_TRACE(
        "VersionCheck - existing property bag has higher version than incoming one; version check "
        "failed.");
    return false;
  }

  VEK_ASSERT(baseline->isExistingPropName(ZQ_CONFIGURED_CONTAINERS),
             ReportedAs("baseline->isExistingPropName( WP_ZQ_CONFIGURED_CONTAINERS_N )"),
             "VersionCheck - baseline server bag is missing its container edges; version check "
             "failed.");
  return EdgesAreCurrent(baseline, incoming, kContainerEdges) &&
         EdgesAreCurrent(baseline, incoming, kServiceEdges);
}

}  // namespace Veklibhelper500
