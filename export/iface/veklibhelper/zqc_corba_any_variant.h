#pragma once

#include "platform/base/export.h"
#include "platform/broker/any.h"
#include "platform/windows/automation_error.h"
#include "platform/windows/safe_array.h"
#include "platform/windows/variant.h"

namespace Veklibhelper500 {

// Both refuse what they do not list with an assertion: they return false and leave the target as it
// was. Both throw AutomationError when a text or an element cannot be copied.

// Converts nothing (to VT_EMPTY), short, long, float, double, boolean, octet, a wide string, and a
// sequence of wide strings (to an array of VARIANT texts, counted from 1). Typedefs are refused.
// `variant` must be empty: only a sequence frees what it held.
VEK_API bool zqcCORBA_AnyToVARIANT(const CORBA_Any& any, VARIANT& variant);

// Converts VT_I2 (to a long), VT_I4, VT_R4, VT_R8, VT_BOOL, VT_UI1 and VT_BSTR, also by reference.
// An array of texts, variants, reals, dates or booleans becomes a sequence of their texts.
VEK_API bool zqcVARIANTToCORBA_Any(const VARIANT& variant, CORBA_Any& any);

}  // namespace Veklibhelper500
