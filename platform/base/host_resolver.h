#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/export.h"
#include "platform/base/string.h"

namespace Nimbra500 {

// Where `CZQSocket` gets host names and addresses from. Several threads call it at once.
class VEK_API HostResolver {
 public:
  struct Answer {
    std::vector<SAnsiString> addresses;  // Numeric texts of both families, best first.
    bool mayRecover = false;             // There are none because no name server answered.
  };

  virtual ~HostResolver();

  // Empty if it is not known.
  virtual SAnsiString LocalHostName() = 0;

  // `name` is neither empty nor numeric.
  virtual Answer Addresses(const SAnsiString& name) = 0;

  // `host` is a name or a numeric address. Empty if it has no canonical name.
  virtual SAnsiString CanonicalName(const SAnsiString& host) = 0;
};

// Makes `resolver`, or the system's for null, answer from now on. Returns the previous one, which
// may still be finishing a look-up.
VEK_API std::shared_ptr<HostResolver> SetHostResolver(std::shared_ptr<HostResolver> resolver);

}  // namespace Nimbra500
