#include "veklibhelper/config/edge_names.h"

namespace Veklibhelper500 {

EdgeNames AskEdgeNames(ZQConfigBuilderHelper& helper, ZQConfigHelper::EdgeType type,
                       const ZQKeepSet& keep) {
  EdgeNames names;
  if (type == ZQConfigHelper::kServiceEdge) {
    helper.getParentServiceNameAndIdMaps(names.idToName, names.nameToId, keep);
  } else if (type == ZQConfigHelper::kContainerEdge) {
    helper.getParentContainerNameAndIdMaps(names.idToName, names.nameToId);
  }
  return names;
}

}  // namespace Veklibhelper500
