#pragma once

// The quoting of an item in a list parted by ";": that sign becomes "%3b", and "%" becomes "%25".

#include "platform/base/string_helper.h"

namespace Nimbra500 {

inline SWCharString QuoteListItem(SWCharString item) {
  SStringHelper::replaceSubString(item, u"%", u"%25");
  SStringHelper::replaceSubString(item, u";", u"%3b");
  return item;
}

inline SWCharString UnquoteListItem(SWCharString item) {
  SStringHelper::replaceSubString(item, u"%3b", u";");
  SStringHelper::replaceSubString(item, u"%3B", u";");
  SStringHelper::replaceSubString(item, u"%25", u"%");
  return item;
}

}  // namespace Nimbra500
