#pragma once

// Fetches a factory's reference from its server's IOR port, without a name service.
//
// The client sends the kind of factory that it wants, as bare text. If that is the server's kind,
// whatever its case, the server answers with the reference and then its own name, each after its
// length as four bytes, most significant first. Either way the server closes the connection.

#include <cstdint>

#include "platform/base/export.h"

namespace Veklibhelper500 {

inline constexpr std::uint32_t kGetIorOk = 0;
inline constexpr std::uint32_t kGetIorBufferTooSmall = 1;
inline constexpr std::uint32_t kGetIorFailed = 2;
inline constexpr std::uint32_t kGetIorUnknownHost = 3;
inline constexpr std::uint32_t kGetIorConnectTimedOut = 6;
inline constexpr std::uint32_t kGetIorRefused = 7;

// Returns one of the codes above and throws nothing; any thread may call. A null `host` is
// "localhost", port 0 is 13000 and a null `kind` is "GLTClassFactory".
//
// Each length gives its buffer's capacity. A text that fits is stored with its terminator, and the
// length becomes the bytes stored; for one that does not, buffer and length are left alone. `name`
// and `nameLength` may be null. It gives up on a server that stays silent for 10 seconds.
VEK_API std::uint32_t GetIORViaTCPIP(const char* host, std::int32_t port, const char* kind,
                                     char* ior, std::uint32_t* iorLength, char* name,
                                     std::uint32_t* nameLength);

}  // namespace Veklibhelper500

// The same, for callers in C.
extern "C" VEK_API std::uint32_t GetIOR(const char* host, std::int32_t port, const char* kind,
                                        char* ior, std::uint32_t* iorLength, char* name,
                                        std::uint32_t* nameLength);
