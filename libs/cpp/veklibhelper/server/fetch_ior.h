#pragma once

#include <cstdint>
#include <optional>

#include "platform/base/string.h"
#include "veklibhelper/getior.h"

namespace Veklibhelper500 {

// What an IOR port has answered. The texts are empty unless `result` is kGetIorOk.
struct FetchedIor {
  bool HasIor() const { return ior.starts_with("IOR"); }

  std::uint32_t result = kGetIorFailed;  // Of the last attempt.
  bool isSilent = false;  // The last attempt's connection or answer did not come in time.
  Nimbra500::SAnsiString ior;
  Nimbra500::SAnsiString serverName;
};

// `GetIORViaTCPIP`, which also tells whether the server let the connection or its answer time out:
// a frozen process accepts connections, and a cut-off one does not refuse them. `waitSeconds`, if
// given, bounds the connection and the answer in place of their usual waits (21 s and 10 s).
std::uint32_t AskIorPort(const char* host, std::int32_t port, const char* kind, char* ior,
                         std::uint32_t* iorLength, char* name, std::uint32_t* nameLength,
                         bool& isSilent, std::optional<std::int32_t> waitSeconds = std::nullopt);

// Calls `AskIorPort` until the texts fit, up to 64 KiB each. A host name that fails, other than by
// a refusal or a time-out, is tried once more without its domain. Lack of memory is a failure.
FetchedIor FetchIor(Nimbra500::WideText host, std::int32_t port, Nimbra500::WideText kind,
                    std::optional<std::int32_t> waitSeconds = std::nullopt);

}  // namespace Veklibhelper500
