#pragma once

// Bags used as arrays: ZQ_TOTAL holds the count, and the members are the properties "1", "2", ...
//
// The count is only a peer's claim, so nothing here costs more than the members that exist. A null
// bag is taken for an empty one. A bag that is handed out belongs to the bag that it lies in.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "platform/base/string.h"
#include "veklibhelper/wireob.h"

namespace Veklibhelper500 {

// Null if the property is missing or of another kind.
const CWireObject* NestedBag(const CWireObject* bag, int id);

// Nothing, and no assertion, if the property is missing or of another kind.
std::optional<std::int32_t> StoredLong(const CWireObject* bag, int id);

// ZQ_TOTAL as it stands, if it is a long.
std::optional<std::int32_t> StoredTotal(const CWireObject* array);

// ZQ_TOTAL, or 0 if it is missing, negative or no long.
std::int32_t MemberCount(const CWireObject* array);

// The property id of the member `index`, counted from 1. There is none from 16777216 on, where each
// name would stay in the dictionary for good.
std::optional<int> MemberId(std::uint64_t index);

struct ArrayMember {
  bool exists;
  int id;
  const CWireObject* bag;  // Null unless the member is a nested bag.
};

// The members 1 to ZQ_TOTAL in order, with one entry that does not exist for each run of missing
// ones. The array may be changed while the result is walked.
std::vector<ArrayMember> ArrayMembers(const CWireObject* array);

// Those of the members that are nested bags.
std::vector<const CWireObject*> MemberBags(const CWireObject* array);

// The first member bag with this ZQ_ID, or null. It walks the array: a loop wants an index.
const CWireObject* FindBagInArrayById(const CWireObject* array, std::int32_t id);

// The property id of the first member bag with each ZQ_ID or ZQ_NAME. It holds for as long as no
// member is added, removed or renamed.
template <class Key>
using MemberIndex = std::map<Key, int>;
using IdIndex = MemberIndex<std::int32_t>;
using NameIndex = MemberIndex<Nimbra500::SWCharString>;

IdIndex IndexById(const CWireObject* array);
NameIndex IndexByName(const CWireObject* array);

// The member that the array's index has for `key`, or null.
template <class Key>
const CWireObject* FindBagInArray(const CWireObject* array, const MemberIndex<Key>& index,
                                  const Key& key) {
  const auto found = index.find(key);
  return found == index.end() ? nullptr : NestedBag(array, found->second);
}

// The same, opened with `SetPropBag`, which throws if it is read-only.
template <class Key>
CWireObject* FindWritableBagInArray(CWireObject& array, const MemberIndex<Key>& index,
                                    const Key& key) {
  const auto found = index.find(key);
  return found == index.end() ? nullptr : &array.SetPropBag(found->second);
}

// Opens the member after `count` with `SetPropBag`, empties it of whatever a failed write left, and
// raises `count`, which the caller stores when it is done. Null if the array is full.
CWireObject* AppendMemberBag(CWireObject& array, std::int32_t& count);

}  // namespace Veklibhelper500
