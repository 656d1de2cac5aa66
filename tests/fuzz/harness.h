#pragma once

#include <string_view>

namespace fuzz {

// Each target defines this. It fails by a sanitizer's report, by an exception that it lets out, or
// through one of the checks below.
void Run(std::string_view input);

void Require(bool holds, const char* rule);
void RequireSame(std::string_view actual, std::string_view expected, const char* rule);

}  // namespace fuzz
