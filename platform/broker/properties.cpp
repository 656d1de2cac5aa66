#include "platform/broker/properties.h"

OBProperties* OBProperties::instance() {
  static auto* const properties = new OBProperties;
  return properties;
}

void OBProperties::setProperty(const std::string& name, const std::string& value) {
  const std::lock_guard lock(m_mutex);
  m_values[name] = value;
}

std::optional<std::string> OBProperties::getProperty(const std::string& name) const {
  const std::lock_guard lock(m_mutex);
  const auto found = m_values.find(name);
  if (found == m_values.end()) return std::nullopt;
  return found->second;
}
