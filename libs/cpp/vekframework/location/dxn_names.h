#pragma once

// The names by which a central server is known.

#include <cstdint>

#include "platform/base/containers.h"
#include "platform/base/string.h"

namespace Veklibhelper500 {

// "host" or "host:port", taken apart.
struct DXNHostPort {
  static constexpr std::int32_t kMalformedPort = -1;

  explicit DXNHostPort(const Nimbra500::SWCharString& name);

  Nimbra500::SWCharString host;
  std::int32_t port = kMalformedPort;  // The default port if the name has none.
  bool hasPort = true;
};

// The name as the cache keeps it: with the default port where it has none.
Nimbra500::SWCharString WithPort(const Nimbra500::SWCharString& name);

// The names to ask for `name`, in order: the members that the user's registry lists for an alias,
// or else the name itself. A list of nothing but separators gives none.
Nimbra500::ZQArray<Nimbra500::SWCharString> MembersOf(const Nimbra500::SWCharString& name);

// The keys that a server reported as "host:port" is cached under: that name, each of the host's
// addresses, and the canonical name of a host that is given by address.
Nimbra500::ZQSet<Nimbra500::SWCharString> AliasesOf(const Nimbra500::SWCharString& name);

// The keys to try for a host, in order: its addresses, each loopback address followed by this
// machine's own.
Nimbra500::ZQArray<Nimbra500::SWCharString> AddressKeysOf(const Nimbra500::SWCharString& host,
                                                          std::int32_t port);

}  // namespace Veklibhelper500
