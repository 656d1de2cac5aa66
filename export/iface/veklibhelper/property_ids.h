#pragma once

// The id of each fixed property, under the property's name: PropId::ZQ_NAME is 3. A name with a dot
// goes by its stem: PropId::ZQ_MonitorClusterMembers is "Monitor.ClusterMembers".
namespace Veklibhelper500::PropId {

#define VEK_PROPERTY(id, name, stem) inline constexpr int name = id;
#define VEK_DOTTED_PROPERTY(id, name, stem) inline constexpr int stem = id;
#include "veklibhelper/property_table.inc"

}  // namespace Veklibhelper500::PropId
