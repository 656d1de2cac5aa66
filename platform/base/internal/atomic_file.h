#pragma once

#include <functional>
#include <optional>

#include "platform/base/string.h"

namespace Nimbra500 {

// The empty text for a file that does not exist; nothing for one that cannot be read.
std::optional<SAnsiString> ReadWholeFile(const SAnsiString& path);

// Replaces a file by what `change` makes of its content, making its folder if need be. Updates by
// all threads and processes take turns, and a reader, also after a crash, sees the old content or
// the new. Returns false with the file as it was.
bool UpdateFile(const SAnsiString& path, const std::function<SAnsiString(NarrowText)>& change);

}  // namespace Nimbra500
