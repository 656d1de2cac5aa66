#pragma once

#include <cstddef>
#include <map>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/base/string.h"
#include "vekframework/QBSet.h"

namespace Veklibhelper500 {

// The members and indexes of a QBSet, which knows bags by identity alone. The cost of a selection
// follows its smallest index entry, not the number of members. Const operations write nothing.
//
// In a large table that cost is mostly cache misses, so the way from a key to its bags is short.
class BagTable {
 public:
  BagTable() = default;
  BagTable(const BagTable& other);
  BagTable& operator=(const BagTable&) = delete;

  void AddIndex(int id, Comparator comparator);

  // `bag` must be no member yet.
  void Insert(const BagPtr& bag);
  void Erase(const BagPtr& bag);

  bool Has(const BagPtr& bag) const { return m_members.contains(bag.Get()); }
  std::size_t Size() const { return m_members.size(); }

  BagSet Select(const QBQuery::Terms& terms) const;

 private:
  struct Member;

  // The members that have one value in one index. It lasts, and stays in its place, for good.
  using Entry = std::unordered_map<CPropWireObject*, const Member*>;

  struct Member {
    BagPtr bag;
    std::vector<Entry*> entries = {};
  };

  struct Hash {
    std::size_t operator()(const Nimbra500::SWCharStringCI& key) const {
      return Nimbra500::HashNoCase(key);
    }
  };
  struct Less {
    Comparator compare;
    bool operator()(const auto& left, const auto& right) const { return compare(left, right) < 0; }
  };

  // Of a foreign comparator only the order is known, but keys that merely ignore case can be
  // hashed.
  using HashedIndex = std::unordered_map<Nimbra500::SWCharStringCI, Entry, Hash>;
  using OrderedIndex = std::map<Nimbra500::SWCharString, Entry, Less>;
  using Index = std::variant<HashedIndex, OrderedIndex>;

  // Null if no member ever had that value.
  static const Entry* FindEntry(const Index& index, const Nimbra500::SWCharString& value);
  static void Enter(Member& member, Entry& entry);

  std::unordered_map<const CPropWireObject*, Member> m_members;
  std::map<int, Index> m_indexes;
};

}  // namespace Veklibhelper500
