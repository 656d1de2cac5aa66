#pragma once

// The edges of a server bag. A server object has its service edges and its container edges in two
// full arrays; an update, in either direction, has the edges that it concerns in two update arrays.
// Edges are matched by ZQ_ID, and whatever is malformed or has no counterpart is passed over.
//
// Nothing here takes a lock. A write that meets a nested bag that is read-only, or a property of
// another kind in its place, throws a `CWireObject::PropError`; what was written until then stays.

#include <cstdint>
#include <vector>

#include "veklibhelper/property_ids.h"
#include "veklibhelper/wireob.h"

namespace Veklibhelper500 {

struct EdgeArrays {
  int full;
  int update;
  const char* noDestination;
};

inline constexpr EdgeArrays kServiceEdges{
    PropId::ZQ_HOSTED_SERVICES, PropId::ZQ_ADM_UPD_ZQ_SERVICE,
    "ApplyEdgeOperationToServerHelper - destination server object has no ZQ_HOSTED_SERVICES bag; "
    "can not apply edge operation."};
inline constexpr EdgeArrays kContainerEdges{
    PropId::ZQ_CONFIGURED_CONTAINERS, PropId::ZQ_ADM_UPD_ZQ_SERVICECONTAINER,
    "ApplyConfigActualDelta - destination server object has no ZQ_CONFIGURED_CONTAINERS bag; can "
    "not apply delta."};
inline constexpr EdgeArrays kEdgeArrays[] = {kServiceEdges, kContainerEdges};

// ---- Reading.

// Whether it has an update array and no full one.
bool IsServerUpdateMessage(const CWireObject* server);

// The update array of an update message, and the full array of any other. Null if there is none.
const CWireObject* EdgesOf(const CWireObject* server, const EdgeArrays& arrays);

// Whether any of those edges has this nested bag.
bool ServerEdgesCarryProperty(const CWireObject* server, int property);

// Appends the ids in an array whose members are edges or bare ids, up to the first that is neither.
void EnumPropertyIdsInEdgesBag(const CWireObject& edges, std::vector<std::int32_t>& ids);

// ---- Changing a server object. Here an update array of `source` wins over a full one. No edge is
// added or removed. False if `server` lacks an array that `source` has edges for.

// Each replaces one nested bag of the edges as a whole, and takes the edges' versions.
bool ApplyConfigDelta(const CWireObject& source, CWireObject& server);
bool ApplyProcessingConfigDelta(const CWireObject& source, CWireObject& server);
bool ApplyConfigActualDelta(const CWireObject& source, CWireObject& server);

// Removes the processing request of each edge that has one in `source` too.
bool RemoveProcessingConfig(const CWireObject& source, CWireObject& server);

void CopyObjVersion(const CWireObject& source, CWireObject& destination);

// ---- Finishing a response.

// Records the response's disabled flag on `server`. A disabled response raises an enabled target,
// in both bags; an enabled one never lowers it.
void SyncDisabledState(CWireObject& response, CWireObject& server);

// Leaves the response only those edges that `incoming` asked about; a full array asks about all.
void RestrictUpdateEdgesToMessage(CWireObject& response, const CWireObject& incoming);

// Gives the response and its edges the versions that `server` has.
void StampResponseVersions(const CWireObject& server, CWireObject& response);

}  // namespace Veklibhelper500
