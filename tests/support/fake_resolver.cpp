#include "support/fake_resolver.h"

#include <map>
#include <mutex>

namespace test_support {

using Nimbra500::SAnsiString;

struct FakeResolver::Table : Nimbra500::HostResolver {
  SAnsiString LocalHostName() override {
    std::lock_guard lock(mutex);
    return localHostName;
  }

  Answer Addresses(const SAnsiString& name) override {
    std::lock_guard lock(mutex);
    lookUps.emplace_back(name.view());
    return {addresses[name.lowerCased()]};
  }

  SAnsiString CanonicalName(const SAnsiString& host) override {
    std::lock_guard lock(mutex);
    return canonicalNames[host.lowerCased()];
  }

  std::mutex mutex;
  SAnsiString localHostName = "localhost";
  std::map<SAnsiString, std::vector<SAnsiString>> addresses;
  std::map<SAnsiString, SAnsiString> canonicalNames;
  std::vector<std::string> lookUps;
};

FakeResolver::FakeResolver() : m_table(std::make_shared<Table>()) {
  Add("localhost", {"127.0.0.1", "::1"});
  m_previous = Nimbra500::SetHostResolver(m_table);
}

FakeResolver::~FakeResolver() { Nimbra500::SetHostResolver(m_previous); }

void FakeResolver::Add(const std::string& name, const std::vector<std::string>& addresses,
                       const std::string& canonicalName) {
  const SAnsiString key = SAnsiString(name).lowerCased();
  const SAnsiString canonical = canonicalName.empty() ? name : canonicalName;

  std::lock_guard lock(m_table->mutex);
  m_table->addresses[key].assign(addresses.begin(), addresses.end());
  m_table->canonicalNames[key] = canonical;
  for (const SAnsiString address : addresses) {
    m_table->canonicalNames[address.lowerCased()] = canonical;
  }
}

void FakeResolver::SetLocalHostName(const std::string& name) {
  std::lock_guard lock(m_table->mutex);
  m_table->localHostName = name;
}

std::vector<std::string> FakeResolver::LookUps() const {
  std::lock_guard lock(m_table->mutex);
  return m_table->lookUps;
}

}  // namespace test_support
