#include "veklibhelper/quvafactory_index.h"

namespace Veklibhelper500 {

using namespace Nimbra500;
using Uvo1001206::JTCSynchronized;

QUVAFactoryIndex::~QUVAFactoryIndex() = default;

bool QUVAFactoryIndex::Lookup(const SWCharString& key, ServDesc& description) const {
  const JTCSynchronized lock(*this);
  const auto entry = m_entries.find(key);
  if (entry == m_entries.end()) return false;
  description = entry->second;
  return true;
}

bool QUVAFactoryIndex::Lookup(const SWCharString& key) const {
  const JTCSynchronized lock(*this);
  return m_entries.contains(key);
}

void QUVAFactoryIndex::Insert(const SWCharString& key, const ServDesc& description) {
  const JTCSynchronized lock(*this);
  m_entries.insert_or_assign(key, description);
}

bool QUVAFactoryIndex::RemoveKey(const SWCharString& key) {
  const JTCSynchronized lock(*this);
  return m_entries.erase(key) > 0;
}

void QUVAFactoryIndex::RemoveAll() {
  const JTCSynchronized lock(*this);
  m_entries.clear();
}

void QUVAFactoryIndex::GetServers(ZQArray<SWCharString>& keys) const {
  const JTCSynchronized lock(*this);
  keys.clear();
  for (const auto& [key, description] : m_entries) keys.push_back(key);
}

}  // namespace Veklibhelper500
