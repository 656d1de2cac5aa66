#pragma once

#include "platform/base/export.h"
#include "platform/base/string.h"

namespace Nimbra500 {

// A server's URI is its address, or a route, a "/" and its address, as in
// "socks://5;user:password@proxy:1080/host:6400". The route may hold a password: never trace it.
struct VEK_API SocksHelpers {
  static void SplitURI(WideText uri, SWCharString& route, SWCharString& address);
  static SWCharString MakeURI(WideText route, WideText address);

  // Makes a member fit for a list parted by ";". An ordinary address stays as it is, and what is
  // quoted still reads back after `DXNListToLower`.
  static SWCharString QuoteForRegistry(WideText member);
  static SWCharString UnquoteForRegistry(WideText quoted);

  static SWCharString DXNListToLower(WideText list);
};

}  // namespace Nimbra500
