#pragma once

#include <cstddef>

#include "platform/windows/variant.h"

// What VARIANTs and arrays share: one stored value of a type without VT_BYREF, at some address.
namespace Automation {

// 0 for a type that has no stored value, or is unknown.
std::size_t StoredSize(VARTYPE type);

// Copies deeply into storage that owns nothing. After a failure it still owns nothing.
HRESULT CopyStored(VARTYPE type, const void* source, void* target);

HRESULT FreeStored(VARTYPE type, void* value);

// Sets `view` to the value that `source` holds or refers to. The view owns nothing.
HRESULT Dereference(const VARIANT& source, VARIANT& view);

// Clears `target` and moves `value` into it; if it cannot be cleared, neither changes.
HRESULT MoveInto(VARIANT& target, ScopedVariant& value);

}  // namespace Automation
