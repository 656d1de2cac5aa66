#pragma once

// What this side of a channel has in common with the central server's.

#include "platform/base/string.h"
#include "platform/crypto/crypto.h"

namespace Veklibhelper500 {

inline constexpr int kChannelPrimeBits = 1024;
inline constexpr int kChannelSubgroupBits = 160;
inline constexpr ZorvelAlg400::Cipher kChannelCipher = ZorvelAlg400::kAes256Gcm;

// In a relogon, it stands between the fail-over token and the id of the lost session.
inline constexpr char16_t kRelogonMarker[] = u"SESSID";

// Throws NULL_SERVICE.
[[noreturn]] void ThrowNoChannel(const Nimbra500::SWCharString& server);

}  // namespace Veklibhelper500
