#pragma once

#include "platform/base/containers.h"
#include "platform/base/export.h"
#include "platform/base/string.h"

namespace Nimbra500 {

// The options of a command line: "-name value", or "-name" alone. Names ignore case, and the last
// option of a name counts. Words that belong to no option are skipped; "-5" is a value.
class VEK_API CParamLineArgs {
 public:
  CParamLineArgs() = default;

  // As `main` got them, in UTF-8: the first is the program's name.
  CParamLineArgs(int argc, const char* const* argv);

  // Words are parted by white space. Double quotes group; what begins with one is never a name.
  explicit CParamLineArgs(WideText line);

  // `name` is without its dash. An option given alone has the empty value; `value` is left alone
  // when the option is absent.
  bool Lookup(WideText name, SWCharString& value) const;
  bool Lookup(WideText name) const;

 private:
  ZQMap<SWCharStringCI, SWCharString> m_options;
};

}  // namespace Nimbra500
