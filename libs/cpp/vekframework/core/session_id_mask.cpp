#include "vekframework/core/session_id_mask.h"

#include <algorithm>

#include "veklibhelper/property_names.h"

using namespace Nimbra500;

namespace Veklibhelper500 {

// Works on the text, not through ZQUri, so that a malformed URI is masked too and shown as it is.
SWCharString MaskSessionId(const SWCharString& uri) {
  const SWCharString label = SWCharString(WP_SESSIONID_T) + u'=';
  SWCharString masked;
  std::u16string_view rest = uri;
  while (!rest.empty()) {
    if (label.equalsNoCase(rest.substr(0, label.size()))) {
      masked << rest.substr(0, label.size()) << u"***";
      rest.remove_prefix(std::min(rest.find(u';'), rest.size()));
    } else {
      masked << rest.front();
      rest.remove_prefix(1);
    }
  }
  return masked;
}

}  // namespace Veklibhelper500
