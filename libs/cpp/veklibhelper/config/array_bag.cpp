#include "veklibhelper/config/array_bag.h"

#include <algorithm>

#include "veklibhelper/property_ids.h"
#include "veklibhelper/values/property_name_map.h"
#include "veklibhelper/wireob_holder.h"

namespace Veklibhelper500 {

using namespace Nimbra500;

namespace {

// Bare numbers are the dictionary's first family, so a bag keeps its members together and in order.
constexpr int kMemberZero = kFirstFamilyId;

const CWireObject* BagOf(const TypeHolder* cell) {
  const auto* holder = dynamic_cast<const WireObjectHolder*>(cell);
  return holder ? holder->value().Get() : nullptr;
}

// The first entry of `ArrayMembers` that `wanted` is true for.
std::optional<ArrayMember> FindMember(const CWireObject* array, auto wanted) {
  const std::int32_t count = MemberCount(array);
  if (count == 0) return std::nullopt;

  constexpr ArrayMember kGap{false, 0, nullptr};
  std::int32_t next = 1;
  for (const auto& [id, cell] : array->GetPropertyIterator()) {
    const std::int32_t index = id - kMemberZero;
    if (index < 1) continue;
    if (index > std::min(count, kMemberMask)) break;
    if (index > next && wanted(kGap)) return kGap;
    if (const ArrayMember member{true, id, BagOf(cell.Get())}; wanted(member)) return member;
    next = index + 1;
  }
  if (next <= count && wanted(kGap)) return kGap;
  return std::nullopt;
}

std::optional<ArrayMember> FindById(const CWireObject* array, std::int32_t id) {
  return FindMember(array, [id](const ArrayMember& member) {
    std::int32_t found = 0;
    return member.bag && member.bag->GetPropLong(PropId::ZQ_ID, found) && found == id;
  });
}

std::optional<ArrayMember> FindByName(const CWireObject* array, WideText name) {
  return FindMember(array, [name](const ArrayMember& member) {
    SWCharString found;
    return member.bag && member.bag->GetPropString(PropId::ZQ_NAME, found) && found == name;
  });
}

}  // namespace

const CWireObject* NestedBag(const CWireObject* bag, int id) {
  TypeHolder::ConstPtr cell;
  return bag && bag->GetPropW(id, cell) ? BagOf(cell.Get()) : nullptr;
}

std::optional<std::int32_t> StoredTotal(const CWireObject* array) {
  if (!array || !array->isLongProp(PropId::ZQ_TOTAL)) return std::nullopt;
  std::int32_t total = 0;
  array->GetPropLong(PropId::ZQ_TOTAL, total);
  return total;
}

std::int32_t MemberCount(const CWireObject* array) {
  return std::max(StoredTotal(array).value_or(0), 0);
}

std::optional<int> MemberId(std::uint64_t index) {
  if (index < 1 || index > kMemberMask) return std::nullopt;
  return kMemberZero + static_cast<int>(index);
}

std::vector<ArrayMember> ArrayMembers(const CWireObject* array) {
  std::vector<ArrayMember> members;
  FindMember(array, [&](const ArrayMember& member) {
    members.push_back(member);
    return false;
  });
  return members;
}

std::vector<const CWireObject*> MemberBags(const CWireObject* array) {
  std::vector<const CWireObject*> bags;
  for (const ArrayMember& member : ArrayMembers(array)) {
    if (member.bag) bags.push_back(member.bag);
  }
  return bags;
}

const CWireObject* FindBagInArrayById(const CWireObject* array, std::int32_t id) {
  const auto member = FindById(array, id);
  return member ? member->bag : nullptr;
}

const CWireObject* FindBagInArrayByName(const CWireObject* array, WideText name) {
  const auto member = FindByName(array, name);
  return member ? member->bag : nullptr;
}

CWireObject* FindWritableBagInArrayById(CWireObject* array, std::int32_t id) {
  const auto member = FindById(array, id);
  return member ? &array->SetPropBag(member->id) : nullptr;
}

CWireObject* FindWritableBagInArrayByName(CWireObject* array, WideText name) {
  const auto member = FindByName(array, name);
  return member ? &array->SetPropBag(member->id) : nullptr;
}

CWireObject* AppendMemberBag(CWireObject& array, std::int32_t& count) {
  const std::optional<int> id = MemberId(std::int64_t{count} + 1);
  if (!id) return nullptr;
  CWireObject& member = array.SetPropBag(*id);
  member.RemoveAll();
  ++count;
  return &member;
}

}  // namespace Veklibhelper500
