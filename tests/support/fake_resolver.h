#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/host_resolver.h"

namespace test_support {

// While one lives, the library knows only the hosts added here, and "localhost" (127.0.0.1 and
// ::1), which is also this machine's name at first. Names ignore case. The broker's own connections
// are not affected. Any thread may change it.
class FakeResolver {
 public:
  FakeResolver();
  ~FakeResolver();
  FakeResolver(const FakeResolver&) = delete;
  FakeResolver& operator=(const FakeResolver&) = delete;

  // Adds a host, or replaces what `name` stood for. Its canonical name, `name` unless given, is
  // also that of its addresses; it does not resolve unless it is added too.
  void Add(const std::string& name, const std::vector<std::string>& addresses,
           const std::string& canonicalName = {});

  void SetLocalHostName(const std::string& name);

  // The names whose addresses were asked for, in order.
  std::vector<std::string> LookUps() const;

 private:
  struct Table;

  std::shared_ptr<Table> m_table;
  std::shared_ptr<Nimbra500::HostResolver> m_previous;
};

}  // namespace test_support
