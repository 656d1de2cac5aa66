#pragma once

// The registry: settings kept in a tree of small text files that an operator can edit.
//
// The key "Enterprise\Options" is the file enterprise/options.conf below a root. The machine's root
// is $VEK_MACHINE_REGISTRY, else /etc/veklibhelper; the user's is $VEK_USER_REGISTRY, else
// veklibhelper in the user's configuration folder. A file holds one "name = value" to a line, in
// UTF-8. Blanks around either are dropped, "%" and two hexadecimal digits stand for a byte, and
// other lines, such as those that begin with "#", are passed over and kept.

#include <cstdint>

#include "platform/base/containers.h"
#include "platform/base/export.h"
#include "platform/base/string.h"

namespace Nimbra500 {

// Names one key, which need not exist: the first write makes it. Nothing is cached, and any thread
// or process may read and write at any time. Names of keys and values ignore case.
class VEK_API Registry {
 public:
  enum class Hive { kMachine, kUser };

  struct Value {
    SWCharString name;
    SWCharString data;
  };

  // The levels of `key` are parted by "\" or "/".
  Registry(Hive hive, WideText key);
  Registry(const Registry&) = default;
  Registry& operator=(const Registry&) = default;
  virtual ~Registry();

  // Moves down to a key below this one. The empty text changes nothing.
  void AppendSubKey(WideText subKey);

  // `fallback` when the value is absent or the key cannot be read.
  SWCharString ReadValue(WideText name, WideText fallback = {}) const;

  // In the order in which they were first written.
  ZQArray<Value> EnumerateValues() const;

  // Each is all or nothing, and false when the key cannot be changed. Deleting what is absent
  // succeeds.
  bool WriteValue(WideText name, WideText data) const;
  bool DeleteValue(WideText name) const;

  // The file that holds the key. Empty for a user who has no home folder.
  SAnsiString FilePath() const;

 private:
  Hive m_hive;
  SAnsiString m_relativePath;
};

class VEK_API CompanyRegistry : public Registry {
 public:
  explicit CompanyRegistry(WideText subKey = {}) : Registry(Hive::kMachine, subKey) {}
};

class VEK_API UserCompanyRegistry : public Registry {
 public:
  explicit UserCompanyRegistry(WideText subKey = {}) : Registry(Hive::kUser, subKey) {}
};

class VEK_API EnterpriseRegistry : public CompanyRegistry {
 public:
  explicit EnterpriseRegistry(WideText subKey = {}) : CompanyRegistry(u"Enterprise") {
    AppendSubKey(subKey);
  }
};

class VEK_API OptionsRegistry : public EnterpriseRegistry {
 public:
  OptionsRegistry() : EnterpriseRegistry(u"Options") {}
};

struct Registry_SocksServer {
  std::uint32_t version = 0;  // 0 when it is not a number.
  SWCharString host;
  std::int32_t port = 0;
  bool authenticate = false;
  SWCharString user;
  SWCharString password;
};

using Registry_SocksServers = ZQArray<Registry_SocksServer>;

// The chain of SOCKS proxies: the keys "1", "2", ... below "Enterprise\SocksServers", up to the
// first that has no "Host". The other values are "Version" (5 if absent), "Port" (1080), and for a
// proxy that asks for credentials "User" and "Password".
class VEK_API SocksServerRegistry : public EnterpriseRegistry {
 public:
  SocksServerRegistry() : EnterpriseRegistry(u"SocksServers") {}

  Registry_SocksServers ReadServers() const;
};

}  // namespace Nimbra500
