#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/base/string.h"
#include "vekframework/QBSet.h"

namespace Veklibhelper500 {

// The members and indexes of a QBSet, which knows bags by identity alone. The cost of a selection
// follows its smallest index entry, not the number of members. Const operations write nothing.
class BagTable {
 public:
  void AddIndex(int id, Comparator comparator);

  // `bag` must be no member yet.
  void Insert(const BagPtr& bag);
  void Erase(const BagPtr& bag);

  bool Has(const BagPtr& bag) const { return m_members.contains(bag.Get()); }
  std::size_t Size() const { return m_members.size(); }

  BagSet Select(const QBQuery::Terms& terms) const;

 private:
  // A place in `m_entries`. Unlike a pointer, it holds in a copy of the table too.
  using EntryNumber = std::size_t;

  // Fixed once it is inserted, so that copies of the table can share it.
  struct Member {
    BagPtr bag;
    std::vector<EntryNumber> entries;
  };

  // The members that have one value in one index.
  using Entry = std::unordered_set<const Member*>;

  // From a value to its entry. Of a foreign comparator only the order is known, but keys that
  // merely ignore case can be hashed.
  class Index {
   public:
    explicit Index(Comparator comparator);

    std::optional<EntryNumber> Find(const Nimbra500::SWCharString& value) const;
    void Add(const Nimbra500::SWCharString& value, EntryNumber entry);

   private:
    struct Hash {
      std::size_t operator()(const Nimbra500::SWCharStringCI& key) const {
        return Nimbra500::HashNoCase(key);
      }
    };
    struct Less {
      Comparator compare;
      bool operator()(const auto& left, const auto& right) const {
        return compare(left, right) < 0;
      }
    };

    bool m_isHashed;
    std::unordered_map<Nimbra500::SWCharStringCI, EntryNumber, Hash> m_hashed;
    std::map<Nimbra500::SWCharString, EntryNumber, Less> m_ordered;
  };

  EntryNumber EntryFor(Index& index, const Nimbra500::SWCharString& value);

  std::unordered_map<const CPropWireObject*, std::shared_ptr<const Member>> m_members;
  std::map<int, Index> m_indexes;
  std::vector<Entry> m_entries;
};

}  // namespace Veklibhelper500
