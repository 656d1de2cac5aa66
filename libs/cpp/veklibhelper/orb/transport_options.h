#pragma once

// The options that choose a process's transports; docs/tls.md lists them. Nothing is cached.

#include <optional>

#include "platform/base/command_line.h"
#include "platform/base/registry.h"
#include "platform/base/string.h"

namespace Veklibhelper500 {

// The variable TXR_CMDLINE as it is now, then the process's arguments, then a registry key if there
// is one. It borrows the last two.
class OptionSources {
 public:
  OptionSources(const Nimbra500::CParamLineArgs& args, const Nimbra500::Registry* registry);

  // From the first source that has it. An empty registry value, or an empty `valueName`, is none.
  std::optional<Nimbra500::SWCharString> Find(Nimbra500::WideText option,
                                              Nimbra500::WideText valueName = {}) const;

  // The value, trimmed. Throws Exception_MissingArgument if there is none or, where a registry is
  // among the sources, if it is empty.
  Nimbra500::SWCharString Require(Nimbra500::WideText option, Nimbra500::WideText valueName) const;

 private:
  const Nimbra500::CParamLineArgs m_variable;
  const Nimbra500::CParamLineArgs& m_args;
  const Nimbra500::Registry* m_registry;
};

enum class Flavour { kServer, kClient };

struct TransportSettings {
  bool HasPlain() const { return ipv4 || ipv6; }

  bool ssl = false;
  // Plain IIOP over each family.
  bool ipv4 = true;
  bool ipv6 = true;
};

TransportSettings ReadTransportSettings(const OptionSources& sources, Flavour flavour);

// The files are named relative to the directory.
struct SSLOptions {
  Nimbra500::SWCharString directory;
  Nimbra500::SWCharString certificate;
  Nimbra500::SWCharString trustedCertificates;  // Parted by ";".
  Nimbra500::SWCharString key;
  Nimbra500::SWCharString passPhraseFile;
  Nimbra500::SWCharString passPhrase;  // A secret: never trace it.
  bool fips = false;
};

// Also hands the options to a Java side, in the variable TXR_SSL_JVMOPTIONS. Throws the exceptions
// of OCI_Config, and then leaves the variable alone.
SSLOptions ReadSSLOptions(const OptionSources& sources, Nimbra500::WideText protocol,
                          bool fipsOnRequest);

}  // namespace Veklibhelper500
