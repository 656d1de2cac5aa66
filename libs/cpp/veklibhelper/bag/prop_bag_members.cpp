// The thread-safe bag: its numbered members.

#include <concepts>
#include <limits>

#include "platform/base/number_text.h"
#include "veklibhelper/bag/numbered_properties.h"
#include "veklibhelper/propwireob.h"

namespace Veklibhelper500 {

using namespace Nimbra500;

namespace {

// Keeps a list of members as properties named by a prefix and a number from 1, with their count in
// a property of its own. SetMemberManagedProperties sets the prefix and the count's id, so it
// comes before the other calls. MemberId checks an index against the count, and typed reads and
// writes go through the id it gives. New values enter through AddProperty, which marks them dirty.
// Appending writes the member before it raises the count; removing closes the gap and then lowers
// it.
template <class T>
bool AddDirty(CPropWireObject& bag, int id, const T& value) {
  if constexpr (std::same_as<T, VARIANT>) {
    return bag.AddProperty(id, value, 0, true);
  } else {
    return bag.AddProperty(id, value, 0);
  }
}

}  // namespace

bool CPropWireObject::SetMemberManagedProperties(int countPropId, SWCharStringCI prefix) {
  const Guard guard(*m_lock);
  m_memberCountPropId = countPropId;
  m_memberPrefix = std::move(prefix);

  SWCharString text;
  int flags = 0, count = 0;
  // A count that arrived as text, such as "12", is stored again as the number 12 with the same
  // flags.
  if (isStringProp(countPropId) && GetPropString(countPropId, text, &flags) &&
      StringConvToInteger(WideText(text), count)) {
    // Removed outright, without a deletion mark, so that the number does not meet a cell of
    // another kind.
    RemoveLocalProperty(countPropId);
    return SetPropLong(countPropId, count, flags);
  }
  // A count that is already there is kept; otherwise the list starts at 0.
  return GetMemberCount(count) || SetMemberCount(0);
}

SWCharStringCI CPropWireObject::GetMemberProp(int index) const {
  const Guard guard(*m_lock);
  SWCharStringCI name = m_memberPrefix;
  name << index;
  return name;
}

bool CPropWireObject::SetMemberCount(int count) {
  const Guard guard(*m_lock);
  return SetProperty(m_memberCountPropId, count);
}

bool CPropWireObject::GetMemberCount(int& count) const {
  const Guard guard(*m_lock);
  int flags = 0;
  return GetProperty(m_memberCountPropId, count, flags);
}

std::optional<int> CPropWireObject::MemberId(int index) const {
  const Guard guard(*m_lock);
  int count = 0;
  // With a count of 3, indexes 0 and 4 give nothing. The test comes before NumberedId, as a name
  // that is looked up is kept for good.
  if (!GetMemberCount(count) || index < 1 || index > count) return std::nullopt;
  return NumberedId(m_memberPrefix, index);
}

// Holds no lock across the read, because the VARIANT overload may ask a mapped bag, which must
// happen unlocked.
template <class T>
bool CPropWireObject::GetTypedMember(int index, T& value, int& flags) const {
  const std::optional<int> id = MemberId(index);
  return id && GetProperty(*id, value, flags);
}

template <class T>
bool CPropWireObject::SetTypedMember(int index, const T& value) {
  const Guard guard(*m_lock);
  const std::optional<int> id = MemberId(index);
  // AddProperty refuses a live property, so Replace moves the old value aside and restores it on
  // failure. The new value may be of another kind.
  return id && Replace(*id, [&] { return AddDirty(*this, *id, value); });
}

// `add` gets the id of the member after the last.
template <class Add>
bool CPropWireObject::AppendMember(Add add) {
  const Guard guard(*m_lock);
  int count = 0;
  // At the largest int, `count + 1` would overflow.
  if (!GetMemberCount(count) || count == std::numeric_limits<int>::max()) return false;
  // If `add` fails, the count stays as it was.
  return add(NumberedId(m_memberPrefix, count + 1)) && SetMemberCount(count + 1);
}

#define VEK_DEFINE_MEMBER_ACCESS(Parameter, T)                               \
  bool CPropWireObject::GetMember(int index, T& value, int& flags) const {   \
    return GetTypedMember(index, value, flags);                              \
  }                                                                          \
  bool CPropWireObject::SetMember(int index, Parameter value) {              \
    return SetTypedMember(index, value);                                     \
  }                                                                          \
  bool CPropWireObject::AddMember(Parameter value) {                         \
    return AppendMember([&](int id) { return AddDirty(*this, id, value); }); \
  }
VEK_DEFINE_MEMBER_ACCESS(const SWCharString&, SWCharString)
VEK_DEFINE_MEMBER_ACCESS(std::int32_t, std::int32_t)
VEK_DEFINE_MEMBER_ACCESS(const VARIANT&, VARIANT)
#undef VEK_DEFINE_MEMBER_ACCESS

bool CPropWireObject::GetMemberBag(int index, Ptr& view) {
  return MemberId(index) && GetPropertyBag(GetMemberProp(index), view) == eNoError;
}

bool CPropWireObject::AddMemberBag() {
  return AppendMember([this](int id) { return AddPropertyBag(id); });
}

bool CPropWireObject::RemoveMember(int index) {
  const Guard guard(*m_lock);
  const std::optional<int> id = MemberId(index);
  if (!id) return false;
  DropView(*id);
  // A member without a property ends the removal here, with the count unchanged.
  if (!RemovePropW(*id)) return false;

  int count = 0;
  GetMemberCount(count);
  if (index == count) return SetMemberCount(count - 1);

  // The map runs in ascending order, so each target is already vacated. Removing 2 of 4 moves 3 to
  // 2, then 4 to 3; the other order would overwrite 3 first. Its ids are a copy, so moving
  // properties does not disturb the loop.
  for (const auto& [number, laterId] : NumberedProperties(*this, m_memberPrefix, count)) {
    if (number > index) MoveProperty(laterId, NumberedId(m_memberPrefix, number - 1));
  }
  return SetMemberCount(count - 1);
}

}  // namespace Veklibhelper500
