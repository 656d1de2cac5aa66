#include "platform/base/socks_helpers.h"

#include "platform/base/internal/list_quoting.h"

namespace Nimbra500 {

void SocksHelpers::SplitURI(WideText uri, SWCharString& route, SWCharString& address) {
  // A copy, since `uri` may lie in either result.
  const SWCharString whole(uri);
  const std::size_t slash = whole.rfind(u'/');
  route = slash == whole.npos ? SWCharString() : whole.substr(0, slash);
  address = whole.substr(slash + 1);
}

SWCharString SocksHelpers::MakeURI(WideText route, WideText address) {
  return route.empty() ? SWCharString(address) : SWCharString(route) + u'/' + address;
}

SWCharString SocksHelpers::QuoteForRegistry(WideText member) { return QuoteListItem(member); }

SWCharString SocksHelpers::UnquoteForRegistry(WideText quoted) { return UnquoteListItem(quoted); }

SWCharString SocksHelpers::DXNListToLower(WideText list) { return SWCharString(list).lowerCased(); }

}  // namespace Nimbra500
