#pragma once

#include "platform/base/export.h"

// The name of each fixed property as 8-bit text (WP_ZQ_NAME) and as wide text (WP_ZQ_NAME_W and
// WP_ZQ_NAME_T). They have their values before any constructor runs. A constant is not always
// spelt like its name: WP_ZQ_VERSION is "ZQ_PLUGIN_VERSION".
namespace Veklibhelper500 {

#define VEK_PROPERTY(id, name, stem)          \
  extern VEK_API const char* const WP_##stem; \
  extern VEK_API const char16_t *const WP_##stem##_W, *const WP_##stem##_T;
#define VEK_DOTTED_PROPERTY VEK_PROPERTY
#include "veklibhelper/property_table.inc"

}  // namespace Veklibhelper500
