/*
 * Carries edge changes from one bag into a server object, and trims and stamps the edges of a
 * response. The delta functions choose a property and an operation,
 * ApplyEdgeOperationToServerHelper chooses the arrays, and ForMatchingEdges pairs their members by
 * id. Bags are changed in place and nothing is rolled back, so a false result can follow changes
 * that were already made. Versions flow from the source to the server when a delta is applied, and
 * from the server to the response in StampResponseVersions.
 */
#include "veklibhelper/model/edges.h"

#include <algorithm>

#include "platform/base/trace.h"
#include "veklibhelper/config/array_bag.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;
using namespace PropId;

constexpr char kTraceSource[] = "quvafactory2";

bool ArrayMemberCarriesBag(const CWireObject* array, int property) {
  return std::ranges::any_of(MemberBags(array), [&](const CWireObject* member) {
    return NestedBag(member, property) != nullptr;
  });
}

// Calls `change` with each edge of `source` and its counterpart in `destination`.
void ForMatchingEdges(const CWireObject& source, CWireObject& destination, auto change) {
  // The operations used here change a nested bag or the version of an edge, not its id or its
  // place, so one index serves the whole loop.
  const IdIndex index = IndexById(&destination);
  for (const CWireObject* edge : MemberBags(&source)) {
    std::int32_t id = 0;
    // With source ids 3 and 8 and destination ids 8 and 9, only edge 8 is changed. An edge without
    // an id cannot be matched and is passed over.
    if (!edge->GetPropLong(ZQ_ID, id)) continue;
    if (CWireObject* match = FindWritableBagInArray(destination, index, id)) change(*edge, *match);
  }
}

void ApplyEdgePropertyToArray(const CWireObject& source, CWireObject& destination, int property) {
  ForMatchingEdges(source, destination, [&](const CWireObject& from, CWireObject& to) {
    // A source edge without this bag leaves the destination's bag as it is, but its version is
    // still taken over.
    if (const CWireObject* bag = NestedBag(&from, property)) to.SetPropBag(property).Set(*bag);
    CopyObjVersion(from, to);
  });
}

void RemoveEdgePropertyFromArray(const CWireObject& source, CWireObject& destination,
                                 int property) {
  ForMatchingEdges(source, destination, [&](const CWireObject& from, CWireObject& to) {
    // The source's bag serves only as a marker: its contents are not compared, and the edge's
    // version is not copied.
    if (NestedBag(&from, property) && NestedBag(&to, property)) to.RemovePropW(property);
  });
}

void CopyEdgeVersions(const CWireObject& source, CWireObject& destination) {
  ForMatchingEdges(source, destination, CopyObjVersion);
}

bool ApplyEdgeOperationToServerHelper(const CWireObject& source, CWireObject& server, int property,
                                      decltype(ApplyEdgePropertyToArray) operation) {
  for (const EdgeArrays& arrays : kEdgeArrays) {
    const CWireObject* edges = NestedBag(&source, arrays.update);
    // The full array is only a fallback. If both are there, the update array alone is used and the
    // two are not merged.
    if (!edges) edges = NestedBag(&source, arrays.full);
    if (!edges) continue;
    // Service edges come first in kEdgeArrays, so when only the server's container array is
    // missing, the service edges have already been changed by the time this returns false.
    if (!NestedBag(&server, arrays.full)) return VEK_ASSERT(false, arrays.noDestination);
    operation(*edges, server.SetPropBag(arrays.full), property);
  }
  return true;
}

// Keeps the member bags whose ids `reference` has too, numbered anew.
void RetainArrayMembersById(CWireObject& target, const CWireObject& reference) {
  // Without a stored count the array is left untouched, not emptied.
  if (!StoredTotal(&target)) return;

  const IdIndex wanted = IndexById(&reference);
  // These references keep the chosen bags alive once RemovePropW has taken them out of the target.
  std::vector<CSmartRefCountPtr<const CWireObject>> kept;
  for (const ArrayMember& member : ArrayMembers(&target)) {
    if (!member.bag) continue;
    std::int32_t id = 0;
    if (member.bag->GetPropLong(ZQ_ID, id) && wanted.contains(id)) {
      kept.push_back(Retain(member.bag));
    }
    target.RemovePropW(member.id);
  }

  std::int32_t count = 0;
  // Writing starts only after the old bags are out, so the kept ones close up from the first
  // place. If members 1, 2 and 3 have ids 5, 6 and 7 and the reference has 5 and 7, edge 5 goes to
  // place 1, edge 7 to place 2, and the total becomes 2.
  for (const auto& edge : kept) {
    const int id = *MemberId(++count);
    target.RemovePropW(id);  // A member that is no bag may still be in this place.
    target.SetPropBag(id).Set(*edge);
  }
  target.SetPropLong(ZQ_TOTAL, count);
}

}  // namespace

bool IsServerUpdateMessage(const CWireObject* server) {
  const auto has = [&](int array) { return NestedBag(server, array) != nullptr; };
  // A single full array is enough to make this false, even if an update array is there too.
  return std::ranges::none_of(kEdgeArrays, has, &EdgeArrays::full) &&
         std::ranges::any_of(kEdgeArrays, has, &EdgeArrays::update);
}

const CWireObject* EdgesOf(const CWireObject* server, const EdgeArrays& arrays) {
  // The choice is made for the server as a whole, not for each array. With full services and only
  // an update array of containers, the container edges come out as null.
  return NestedBag(server, IsServerUpdateMessage(server) ? arrays.update : arrays.full);
}

bool ServerEdgesCarryProperty(const CWireObject* server, int property) {
  return std::ranges::any_of(kEdgeArrays, [&](const EdgeArrays& arrays) {
    return ArrayMemberCarriesBag(EdgesOf(server, arrays), property);
  });
}

void EnumPropertyIdsInEdgesBag(const CWireObject& edges, std::vector<std::int32_t>& ids) {
  // A missing count is only traced; the members are still read.
  if (!StoredTotal(&edges)) {
    VEK_TRACE("EnumPropertyIdsInEdgesBag - this edges bag seems to be empty");
  }

  std::int32_t index = 0;
  for (const ArrayMember& member : ArrayMembers(&edges)) {
    ++index;
    // A member that is no bag has to be a long, whose value is then the id itself. Anything else
    // ends the reading, and the ids appended so far stay in `ids`.
    if (!member.bag && !(member.exists && edges.isLongProp(member.id))) {
      VEK_ASSERT(false,
                 "EnumPropertyIdsInEdgesBag - The edges bag is badly structured; can not extract "
                 "any ids");
      return;
    }
    std::int32_t id = 0;
    // A bag without an id is reported by its position, counted from 1, and reading goes on with
    // the next member.
    if (member.bag ? member.bag->GetPropLong(ZQ_ID, id) : edges.GetPropLong(member.id, id)) {
      ids.push_back(id);
    } else {
      VEK_ASSERT(false,
                 "EnumPropertyIdsInEdgesBag - the edge bag, index [%1], is missing the ZQ_ID "
                 "property",
                 index);
    }
  }
}

bool ApplyConfigDelta(const CWireObject& source, CWireObject& server) {
  return ApplyEdgeOperationToServerHelper(source, server, ZQ_CONFIG, ApplyEdgePropertyToArray);
}

bool ApplyProcessingConfigDelta(const CWireObject& source, CWireObject& server) {
  return ApplyEdgeOperationToServerHelper(source, server, ZQ_PROCESSING_CONFIG,
                                          ApplyEdgePropertyToArray);
}

bool ApplyConfigActualDelta(const CWireObject& source, CWireObject& server) {
  return ApplyEdgeOperationToServerHelper(source, server, ZQ_CONFIG_ACTUAL,
                                          ApplyEdgePropertyToArray);
}

bool RemoveProcessingConfig(const CWireObject& source, CWireObject& server) {
  return ApplyEdgeOperationToServerHelper(source, server, ZQ_PROCESSING_CONFIG,
                                          RemoveEdgePropertyFromArray);
}

void CopyObjVersion(const CWireObject& source, CWireObject& destination) {
  // A source without a version leaves the destination's version in place.
  if (std::int32_t version; source.GetPropLong(ZQ_OBJ_VERSION, version)) {
    destination.SetPropLong(ZQ_OBJ_VERSION, version);
  }
}

void SyncDisabledState(CWireObject& response, CWireObject& server) {
  int target = true;
  // Remembered so that the last line does not give the server a target that it did not have.
  const bool hasTarget = server.GetPropBoolean(ZQ_DISABLED_TARGET, target);
  if (int disabled; response.GetPropBoolean(ZQ_DISABLED, disabled)) {
    // For example, a disabled response meeting a server target of false sets the target to true in
    // both bags. An enabled response changes only the server's disabled flag.
    if (disabled && !target) {
      target = true;
      response.SetPropBoolean(ZQ_DISABLED_TARGET, true);
    }
    server.SetPropBoolean(ZQ_DISABLED, disabled);
  }
  if (hasTarget) server.SetPropBoolean(ZQ_DISABLED_TARGET, target);
}

void RestrictUpdateEdgesToMessage(CWireObject& response, const CWireObject& incoming) {
  for (const EdgeArrays& arrays : kEdgeArrays) {
    if (!NestedBag(&response, arrays.update)) continue;
    // An update array in the message narrows the response even if a full array is there too. With
    // just a full array the response keeps all its edges, and with neither the whole update array
    // goes.
    if (const CWireObject* asked = NestedBag(&incoming, arrays.update)) {
      RetainArrayMembersById(response.SetPropBag(arrays.update), *asked);
    } else if (!NestedBag(&incoming, arrays.full)) {
      response.RemovePropW(arrays.update);
    }
  }
}

void StampResponseVersions(const CWireObject& server, CWireObject& response) {
  // The versions are those that the server has at this moment, so changes to the server have to be
  // applied before this call.
  CopyObjVersion(server, response);
  for (const EdgeArrays& arrays : kEdgeArrays) {
    const CWireObject* edges = NestedBag(&server, arrays.full);
    if (edges && NestedBag(&response, arrays.update)) {
      CopyEdgeVersions(*edges, response.SetPropBag(arrays.update));
    }
  }
}

}  // namespace Veklibhelper500
