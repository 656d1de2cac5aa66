#pragma once

#include <cstdint>

#include "platform/base/export.h"
#include "platform/windows/variant.h"

struct SAFEARRAYBOUND {
  std::uint32_t cElements;
  std::int32_t lLbound;
};

// A one-dimensional array that owns its elements, which lie in a row at `pvData` and may be written
// there. Not for use by two threads at once.
struct SAFEARRAY {
  VARTYPE vt;
  std::uint32_t cbElements;
  std::uint32_t cLocks;
  void* pvData;
  SAFEARRAYBOUND rgsabound[1];
};

// An array of zeroed (empty) elements. Null for a type that no array can hold, for a dimension
// count other than 1, for an upper bound beyond 32 bits, and when there is no memory.
VEK_API SAFEARRAY* SafeArrayCreate(VARTYPE type, std::uint32_t dimensions,
                                   const SAFEARRAYBOUND* bounds);

// Frees the array and its elements, unless it is locked. Null is no failure.
VEK_API HRESULT SafeArrayDestroy(SAFEARRAY* array);

// A deep, unlocked copy; null for null.
VEK_API HRESULT SafeArrayCopy(const SAFEARRAY* array, SAFEARRAY** copy);

// The rest give E_INVALIDARG for a null array.

VEK_API HRESULT SafeArrayLock(SAFEARRAY* array);
VEK_API HRESULT SafeArrayUnlock(SAFEARRAY* array);

// Copies an element to `value`, storage of the element's type whose old content is not freed. The
// caller owns the copy of a text or VARIANT.
VEK_API HRESULT SafeArrayGetElement(const SAFEARRAY* array, const std::int32_t* index, void* value);
