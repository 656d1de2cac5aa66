/*
 * Stores CORBA_Any values by name in one map, with the bag itself as the monitor that guards it.
 * Typed setters wrap their value in an Any and go through SetAt, and typed getters unwrap the copy
 * that GetAt returns, so the locking lies in GetAt, SetAt and GetNames.
 */
#include "veklibhelper/sync_prop_bag.h"

#include <memory>
#include <new>

#include "platform/base/string_helper.h"
#include "veklibhelper/values/value_conversions.h"

namespace Veklibhelper500 {

using namespace Nimbra500;
using Uvo1001206::JTCSynchronized;

namespace {

CORBA_Any AnyOf(auto value) {
  CORBA_Any any;
  any <<= value;
  return any;
}

template <class T>
T ValueOrDefault(const CORBA_Any& any) {
  // The result of ReadAny is not looked at, so the value has to start as T's zero or empty one.
  T value{};
  ReadAny(any, value);
  return value;
}

}  // namespace

CSyncPropBag::~CSyncPropBag() = default;

CORBA_Any CSyncPropBag::GetAt(const SWCharString& name) const {
  const JTCSynchronized guard(*this);
  const auto entry = m_entries.find(name);
  // A missing name gives an Any that holds a nil object reference, not an Any without a value.
  return entry != m_entries.end() ? entry->second : AnyOf(static_cast<CORBA_Object*>(nullptr));
}

SWCharString CSyncPropBag::GetStringAt(const SWCharString& name) const {
  return ValueOrDefault<SWCharString>(GetAt(name));
}

std::int16_t CSyncPropBag::GetShortAt(const SWCharString& name) const {
  return ValueOrDefault<std::int16_t>(GetAt(name));
}

std::int32_t CSyncPropBag::GetLongAt(const SWCharString& name) const {
  return ValueOrDefault<std::int32_t>(GetAt(name));
}

OBWStrSeq* CSyncPropBag::GetNames() const {
  const JTCSynchronized guard(*this);
  // The caller owns the returned sequence. Until release() the unique_ptr frees it if copying a
  // name throws.
  std::unique_ptr<OBWStrSeq> names(new (std::nothrow) OBWStrSeq);
  if (!names) return nullptr;
  for (const auto& entry : m_entries) names->append(CORBA_wstring_dup(entry.first.c_str()));
  return names.release();
}

void CSyncPropBag::SetAt(const SWCharString& name, const CORBA_Any& value) {
  const JTCSynchronized guard(*this);
  m_entries.insert_or_assign(name, value);
}

void CSyncPropBag::SetStringAt(const SWCharString& name, const SWCharString& value) {
  // The temporary SVEKString lives until SetAt has returned, so the pointer from c_str() is still
  // good while the Any is built from it.
  SetAt(name, AnyOf(SVEKString(value).c_str()));
}

void CSyncPropBag::SetShortAt(const SWCharString& name, std::int16_t value) {
  SetAt(name, AnyOf(value));
}

void CSyncPropBag::SetLongAt(const SWCharString& name, std::int32_t value) {
  SetAt(name, AnyOf(value));
}

}  // namespace Veklibhelper500
