/*
 * Reads and extends bags that serve as arrays, whose members are nested bags under consecutive
 * number ids. ArrayMembers does the walk, and the searches and both indexes are built on its
 * result, so they agree on which members count. MemberCount turns a null bag or a bad total into
 * 0, which spares the callers their own checks.
 */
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

}  // namespace

const CWireObject* NestedBag(const CWireObject* bag, int id) {
  TypeHolder::ConstPtr cell;
  return bag && bag->GetPropW(id, cell) ? BagOf(cell.Get()) : nullptr;
}

std::optional<std::int32_t> StoredLong(const CWireObject* bag, int id) {
  std::int32_t value = 0;
  // The kind is asked first, so GetPropLong is not called for a property of another kind.
  if (!bag || !bag->isLongProp(id) || !bag->GetPropLong(id, value)) return std::nullopt;
  return value;
}

std::optional<std::int32_t> StoredTotal(const CWireObject* array) {
  return StoredLong(array, PropId::ZQ_TOTAL);
}

std::int32_t MemberCount(const CWireObject* array) {
  return std::max(StoredTotal(array).value_or(0), 0);
}

std::optional<int> MemberId(std::uint64_t index) {
  // The index is unsigned and 64 bits wide, so a negative one wraps to a huge value and is refused
  // here too.
  if (index < 1 || index > kMemberMask) return std::nullopt;
  return kMemberZero + static_cast<int>(index);
}

std::vector<ArrayMember> ArrayMembers(const CWireObject* array) {
  const std::int32_t count = MemberCount(array);
  // This also covers a null array, which must not reach the loop below.
  if (count == 0) return {};

  constexpr ArrayMember kGap{false, 0, nullptr};
  std::vector<ArrayMember> members;
  std::int32_t next = 1;
  for (const auto& [id, cell] : array->GetPropertyIterator()) {
    const std::int32_t index = id - kMemberZero;
    if (index < 1) continue;
    // The walk relies on ids that come in ascending order: past the last member nothing more can
    // match.
    if (index > std::min(count, kMemberMask)) break;
    // With a total of 5 and only members 2 and 3, the result is gap, 2, 3, gap. A huge total with
    // no members costs a single gap.
    if (index > next) members.push_back(kGap);
    members.push_back({true, id, BagOf(cell.Get())});
    next = index + 1;
  }
  if (next <= count) members.push_back(kGap);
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
  for (const CWireObject* member : MemberBags(array)) {
    // A member without a ZQ_ID gives an empty optional, which equals no id, not even 0.
    if (StoredLong(member, PropId::ZQ_ID) == id) return member;
  }
  return nullptr;
}

IdIndex IndexById(const CWireObject* array) {
  IdIndex index;
  for (const ArrayMember& member : ArrayMembers(array)) {
    // emplace keeps the entry that is there, so the first of several members with one id wins, as
    // in FindBagInArrayById. Gaps have a null bag and drop out.
    if (const auto id = StoredLong(member.bag, PropId::ZQ_ID)) index.emplace(*id, member.id);
  }
  return index;
}

NameIndex IndexByName(const CWireObject* array) {
  NameIndex index;
  for (const ArrayMember& member : ArrayMembers(array)) {
    SWCharString name;
    if (member.bag && member.bag->GetPropString(PropId::ZQ_NAME, name)) {
      index.emplace(name, member.id);
    }
  }
  return index;
}

CWireObject* AppendMemberBag(CWireObject& array, std::int32_t& count) {
  // Widened before the addition, so the largest count cannot overflow. A count of 2 opens member
  // 3.
  const std::optional<int> id = MemberId(std::int64_t{count} + 1);
  if (!id) return nullptr;
  CWireObject& member = array.SetPropBag(*id);
  member.RemoveAll();
  // Raised last, so `count` is unchanged if opening the member throws.
  ++count;
  return &member;
}

}  // namespace Veklibhelper500
