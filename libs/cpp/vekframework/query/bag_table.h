#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/base/string.h"
#include "vekframework/QBSet.h"
#include "vekframework/query/text_table.h"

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

  // From now on, finding a bag through an index starts to fetch that property of it.
  void PrefetchProperty(int id) { m_prefetched = id; }

  // `bag` must be no member yet.
  void Insert(const BagPtr& bag);
  void Erase(const BagPtr& bag);

  bool Has(const BagPtr& bag) const { return m_members.contains(bag.Get()); }
  std::size_t Size() const { return m_members.size(); }

  BagSet Select(const QBQuery::Terms& terms) const;

 private:
  class Entry;

  // Where a bag kept the prefetched property when it was added: what reading it goes through, which
  // is its entry, the last entry of the bag (the end of a run tells where an id lies) and its cell.
  // Only fetched, never read, so a bag that has changed since costs the fetch and nothing else.
  struct Whereabouts {
    const void* entry = nullptr;
    const void* lastEntry = nullptr;
    const void* cell = nullptr;
  };

  struct Member {
    BagPtr bag;
    Whereabouts whereabouts = {};
    std::vector<Entry*> entries = {};
  };

  // The members that have one value in one index. It lasts, and stays in its place, for good.
  // Most values have one member, which is kept inline; the others go to a table, where erasing
  // one is cheap however many there are.
  class Entry {
   public:
    std::size_t size() const { return (m_first.bag ? 1 : 0) + m_others.size(); }

    // Adding a member twice keeps it once.
    void Add(const Member& member);
    void Remove(CPropWireObject* bag);

    // What a look-up of the entry's value starts to fetch at once.
    const void* Lead() const { return m_first.bag; }

    // Starts to fetch the inline member's bag, and its prefetched property, while the other terms
    // are looked up.
    void Prefetch() const {
      __builtin_prefetch(m_first.bag);
      __builtin_prefetch(m_first.whereabouts.entry);
      __builtin_prefetch(m_first.whereabouts.lastEntry);
      __builtin_prefetch(m_first.whereabouts.cell);
    }

    void ForEach(auto visit) const {
      if (m_first.bag) visit(m_first.bag, *m_first.member);
      for (const auto& [bag, member] : m_others) visit(bag, *member);
    }

   private:
    struct Link {
      CPropWireObject* bag = nullptr;
      const Member* member = nullptr;
      Whereabouts whereabouts;  // A copy of the member's, one fetch nearer.
    };
    Link m_first;  // Empty if it left; the others stay where they are.
    std::unordered_map<CPropWireObject*, const Member*> m_others;
  };

  struct Less {
    Comparator compare;
    bool operator()(const auto& left, const auto& right) const { return compare(left, right) < 0; }
  };

  // Of a foreign comparator only the order is known, but keys that merely ignore case can be
  // hashed.
  using HashedIndex = TextTable<Entry>;
  using OrderedIndex = std::map<Nimbra500::SWCharString, Entry, Less>;
  using Index = std::variant<HashedIndex, OrderedIndex>;

  // Null if no member ever had that value.
  static const Entry* FindEntry(const Index& index, const Nimbra500::SWCharString& value);
  static void Enter(Member& member, Entry& entry);
  static void Enter(Member& member, HashedIndex& index, const Nimbra500::SWCharString& value);
  static void Enter(Member& member, OrderedIndex& index, const Nimbra500::SWCharString& value);
  Whereabouts Locate(const CWireObject& bag) const;

  std::unordered_map<const CPropWireObject*, Member> m_members;
  std::map<int, Index> m_indexes;
  std::optional<int> m_prefetched;
};

}  // namespace Veklibhelper500
