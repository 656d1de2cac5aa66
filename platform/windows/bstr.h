#pragma once

#include <cstdint>
#include <string_view>

#include "platform/base/export.h"

// A counted UTF-16 text that also ends in a NUL. Null stands for the empty text. Only the functions
// below make and free one.
using OLECHAR = char16_t;
using BSTR = OLECHAR*;

// A copy of `text`; null for null, and when there is no memory.
VEK_API BSTR SysAllocString(const OLECHAR* text);

// A copy of `length` units, NULs included; a null `text` gives that many NULs.
VEK_API BSTR SysAllocStringLen(const OLECHAR* text, std::uint32_t length);

VEK_API void SysFreeString(BSTR text);
VEK_API std::uint32_t SysStringLen(const OLECHAR* text);

// The whole text, inner NULs included.
inline std::u16string_view BstrView(const OLECHAR* text) { return {text, SysStringLen(text)}; }
