#pragma once

#include <cstdint>

#include "platform/base/string.h"

// The digits of keys and flags in V2 and V3 records, and what else the writers of records share.
// Most of the codec itself is the static members of `TypeHolder`.
namespace Veklibhelper500 {

inline constexpr char kRecordDigits[] =
    "0123456789?@ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// The position of `c` in `kRecordDigits`. Any other character gives some value too.
constexpr std::uint32_t RecordDigitValue(int c) { return c - (c >= 'a' ? 59 : c >= '?' ? 53 : 48); }

// The name under which a writer puts out a property. For an id that has none, it reports `check` in
// the name of `source` and gives the empty text.
Nimbra500::SWCharString NameForWriting(int id, const char* source, const char* check);

// Appends the ",flags,kind" that ends a V1 record.
void AppendV1Suffix(Nimbra500::SWCharString& out, std::uint32_t flags, int kind);

}  // namespace Veklibhelper500
