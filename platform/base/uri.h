#pragma once

#include <vector>

#include "platform/base/export.h"
#include "platform/base/string.h"

namespace Nimbra500 {

// A session's URI: "quva:iiop://<host>;NAME=value;...". Names ignore case. A value may be any text:
// its ";" and "%" are escaped.
class VEK_API ZQUri {
 public:
  // Reads any text. What stands before the first ";" is the host, less the scheme if it is there.
  explicit ZQUri(WideText uri = {});

  static ZQUri ForHost(WideText host);

  // False, with `value` left alone, when there is no such component.
  bool GetComponent(WideText name, SWCharString& value) const;

  // Replaces the value of every component of that name, or adds one at the end.
  void SetComponent(WideText name, WideText value);

  SWCharString toString() const;

 private:
  struct Component {
    SWCharString name;
    SWCharString value;
  };

  SWCharString m_host;
  std::vector<Component> m_components;
};

}  // namespace Nimbra500
