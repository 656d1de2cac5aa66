#pragma once

#include <optional>

#include "platform/base/socket.h"
#include "platform/base/string.h"

namespace Veklibhelper500 {

// The host without its domain, which is the name to try when the full one fails. Nothing if it has
// no domain, as a numeric address never does.
inline std::optional<Nimbra500::SWCharString> ShortHostName(const Nimbra500::SWCharString& host) {
  const std::size_t dot = host.find(u'.');
  // Nothing before the dot would leave the empty host, which is this machine.
  if (dot == host.npos || dot == 0 || Nimbra500::CZQSocket::isValidIPAddrString(host)) {
    return std::nullopt;
  }
  return host.substr(0, dot);
}

}  // namespace Veklibhelper500
