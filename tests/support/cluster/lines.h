#pragma once

// How a cluster and its servers write to each other: commands, the store and the journals of calls
// are all lines of words.

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/string.h"

namespace test_support {

using Words = std::vector<std::string>;

// A word may be any text. The line has no line end.
std::string JoinWords(const Words& words);
Words SplitWords(std::string_view line);

// Only the lines that are complete; none if there is no such file.
std::vector<Words> ReadLines(const std::string& path);

// Whether `pattern`, which is "", "operation" or "operation:first argument", takes the call.
bool TakesCall(const std::string& pattern, const std::string& operation, const Words& arguments);

inline std::string ToUtf8(Nimbra500::WideText text) {
  return std::string(Nimbra500::ToSAnsiString(text).view());
}

}  // namespace test_support
