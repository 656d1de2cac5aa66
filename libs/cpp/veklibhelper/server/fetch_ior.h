#pragma once

#include <cstdint>

#include "platform/base/string.h"
#include "veklibhelper/getior.h"

namespace Veklibhelper500 {

// What an IOR port has answered. The texts are empty unless `result` is kGetIorOk.
struct FetchedIor {
  bool HasIor() const { return ior.starts_with("IOR"); }

  std::uint32_t result = kGetIorFailed;  // Of the last attempt.
  Nimbra500::SAnsiString ior;
  Nimbra500::SAnsiString serverName;
};

// Calls `GetIOR` until the texts fit, up to 64 KiB each. A host name that fails, other than by a
// refusal or a time-out, is tried once more without its domain. Lack of memory is a failure.
FetchedIor FetchIor(Nimbra500::WideText host, std::int32_t port, Nimbra500::WideText kind);

}  // namespace Veklibhelper500
