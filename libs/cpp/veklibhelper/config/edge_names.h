#pragma once

#include "veklibhelper/zqconfig_types.h"

namespace Veklibhelper500 {

struct EdgeNames {
  ZQIdToNameMap idToName;
  ZQNameToIdMap nameToId;
};

// What `helper` calls the services or the containers now. Empty for any other edge type.
EdgeNames AskEdgeNames(ZQConfigBuilderHelper& helper, ZQConfigHelper::EdgeType type,
                       const ZQKeepSet& keep);

}  // namespace Veklibhelper500
