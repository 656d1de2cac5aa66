#include "platform/broker/value.h"

#include <typeinfo>

OBValue::OBValue(const OBValue& other)
    : m_info(other.m_info), m_value(other.m_value ? m_info->Copy(other.m_value) : nullptr) {}

// Delegating makes the destructor run if the read fails.
OBValue::OBValue(const OBConstructedInfo& info, OBInput& in) : OBValue() {
  m_info = &info;
  m_value = info.Make();
  info.Unmarshal(m_value, in);
}

OBValue& OBValue::operator=(OBValue other) noexcept {
  std::swap(m_info, other.m_info);
  std::swap(m_value, other.m_value);
  return *this;
}

OBValue::~OBValue() {
  if (m_value) m_info->Delete(m_value);
}

bool OBValue::Holds(const OBConstructedInfo& info) const {
  // Each shared library has an info object of its own for one type.
  return m_value && (m_info == &info || typeid(*m_info) == typeid(info));
}

void OBValue::Marshal(OBOutput& out) const {
  if (m_value) m_info->Marshal(m_value, out);
}
