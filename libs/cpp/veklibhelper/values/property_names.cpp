/*
 * Defines one narrow and two UTF-16 name constants for each table row, initialized at compile
 * time, so static constructors can use them.
 */
#include "veklibhelper/property_names.h"

namespace Veklibhelper500 {

#define VEK_PROPERTY(id, name, stem) VEK_DOTTED_PROPERTY(id, #name, stem)
#define VEK_DOTTED_PROPERTY(id, name, stem)                 \
  constinit const char* const WP_##stem = name;             \
  constinit const char16_t* const WP_##stem##_W = u"" name; \
  constinit const char16_t* const WP_##stem##_T = u"" name;
#include "veklibhelper/property_table.inc"

}  // namespace Veklibhelper500
