#pragma once

#include <cstddef>

// Looks for the encrypted flag in bag text without decoding it. `Char` is `char` or `char16_t`.
namespace Veklibhelper500 {

// Whether the text looks like V3 text with a record in it; with `escaped`, like the same
// URL-encoded.
template <class Char>
bool IsBagText(const Char* text, std::size_t length, bool escaped);

// Whether a record of V2 or V3 text has the flag, in nested bags and in strings that hold V3 text
// too. Gives up, with false, at a flags field that no writer produces.
template <class Char>
bool ScanTextForEncryptedFlag(const Char* text, std::size_t length);

}  // namespace Veklibhelper500
