/*
 * Stores bags by identity and selects those that meet all terms of a query. Insert links a bag
 * with one entry for each of its values in each index, and the member notes these entries, so
 * Erase can undo the links without reading the bag. Select looks up the entries of the indexed
 * terms, walks the smallest and tests its bags against the rest. The links are plain pointers, so
 * members and entries must stay in place while linked. AddIndex does not visit existing members,
 * so it has to come before Insert.
 */
#include "vekframework/query/bag_table.h"

#include <algorithm>
#include <utility>

#include "platform/base/trace.h"
#include "vekframework/query/property_values.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

constexpr char kTraceSource[] = "QBSet";

// With the overload below, one visitor serves both kinds of index.
void ForEachEntry(auto& ordered, auto visit) {
  for (auto& [value, entry] : ordered) visit(entry);
}

template <class Entry>
void ForEachEntry(TextTable<Entry>& hashed, auto visit) {
  hashed.ForEach(visit);
}

}  // namespace

void BagTable::Entry::Add(const Member& member) {
  CPropWireObject* const bag = member.bag.Get();
  // A list such as "a", "A" reaches the same entry twice in an index that ignores case.
  if (bag == m_first.bag || m_others.contains(bag)) return;
  if (m_first.bag) {
    m_others.emplace(bag, &member);
  } else {
    m_first = {bag, &member, member.whereabouts};
  }
}

void BagTable::Entry::Remove(CPropWireObject* bag) {
  if (bag == m_first.bag) {
    m_first = {};
  } else {
    // Does nothing if the bag is gone already, as on the second call for a list that noted this
    // entry twice.
    m_others.erase(bag);
  }
}

BagTable::BagTable(const BagTable& other)
    : m_members(other.m_members), m_indexes(other.m_indexes), m_prefetched(other.m_prefetched) {
  // The links between members and entries still lead into `other`.
  for (auto& [bag, member] : m_members) member.entries.clear();
  // Empties each copied entry and enters its bags again, which points it at the members of this
  // table and refills their lists of entries. Only the bag is taken from the old link, as its
  // member belongs to `other`.
  const auto relink = [this](Entry& entry) {
    std::exchange(entry, {}).ForEach(
        [&](CPropWireObject* bag, const Member&) { Enter(m_members.at(bag), entry); });
  };
  for (auto& [id, index] : m_indexes) {
    std::visit([&](auto& entries) { ForEachEntry(entries, relink); }, index);
  }
}

void BagTable::AddIndex(int id, Comparator comparator) {
  // A null comparator counts as one that ignores case.
  const bool ignoresCase =
      !comparator || comparator == defaultComparator || comparator == CaseInsensComparator;
  // An id that already has an index keeps it with its comparator and entries.
  m_indexes.try_emplace(id, ignoresCase ? Index(HashedIndex()) : OrderedIndex(Less{comparator}));
}

auto BagTable::FindEntry(const Index& index, const SWCharString& value) -> const Entry* {
  if (const auto* hashed = std::get_if<HashedIndex>(&index)) return hashed->Find(value);
  const auto& ordered = std::get<OrderedIndex>(index);
  const auto found = ordered.find(value);
  return found == ordered.end() ? nullptr : &found->second;
}

void BagTable::Enter(Member& member, Entry& entry) {
  // Noted first, so that no failure leaves the bag in an entry that `Erase` would miss.
  member.entries.push_back(&entry);
  entry.Add(member);
}

void BagTable::Enter(Member& member, HashedIndex& index, const SWCharString& value) {
  const auto [entry, lead] = index[value];
  Enter(member, entry);
  // Read after the bag has entered, which may have filled the inline place that Lead() reports.
  lead = entry.Lead();
}

void BagTable::Enter(Member& member, OrderedIndex& index, const SWCharString& value) {
  Enter(member, index[value]);
}

auto BagTable::Locate(const CWireObject& bag) const -> Whereabouts {
  Whereabouts found;
  if (!m_prefetched) return found;
  // The loop does not stop at the match, because lastEntry has to end up at the final entry.
  for (const PropertyMap::Entry& entry : bag.GetPropertyIterator()) {
    found.lastEntry = &entry;
    if (entry.id == *m_prefetched) {
      found.entry = &entry;
      found.cell = entry.cell.Get();
    }
  }
  return found.entry ? found : Whereabouts{};
}

void BagTable::Insert(const BagPtr& bag) {
  // The whereabouts must be known before the bag enters an entry, since Entry::Add copies them.
  Member& member = m_members.emplace(bag.Get(), Member{bag, Locate(*bag)}).first->second;
  member.entries.reserve(m_indexes.size());
  for (auto& [id, index] : m_indexes) {
    // A bag without the property is in no entry of this index, so no term on it can select the
    // bag.
    if (!bag->isExistingPropName(id)) continue;
    PropertyValues values;
    VEK_ASSERT(ReadValues(*bag, id, values), "The property should exist: %1", id);
    for (const SWCharString& value : values) {
      std::visit([&](auto& entries) { Enter(member, entries, value); }, index);
    }
  }
}

void BagTable::Erase(const BagPtr& bag) {
  const auto found = m_members.find(bag.Get());
  if (found == m_members.end()) return;
  // These are the entries from the time of insertion, so a bag that has changed since is still
  // removed from all of them. It must happen before the member goes, as the entries point to it.
  for (Entry* entry : found->second.entries) entry->Remove(bag.Get());
  m_members.erase(found);
}

// Take 1000 members, a cluster entry with all 1000 and a name entry with 2. The cluster entry is
// skipped as it rules nobody out, and just the 2 bags of the name entry are considered.
BagSet BagTable::Select(const QBQuery::Terms& terms) const {
  std::vector<const Entry*> entries;
  std::vector<const QBQuery::Terms::value_type*> unindexed;
  entries.reserve(terms.size());
  for (const auto& term : terms) {
    if (const auto index = m_indexes.find(term.first); index == m_indexes.end()) {
      unindexed.push_back(&term);
    } else if (const Entry* entry = FindEntry(index->second, term.second); !entry) {
      // All terms must hold, so one value that no member ever had settles the result.
      return {};
    } else if (entry->size() < Size()) {
      // One that holds everyone, as that of the only cluster does, rules nobody out.
      entries.push_back(entry);
      entry->Prefetch();
    }
  }

  BagSet selected;
  const auto consider = [&](CPropWireObject* bag, const Member& member) {
    // Its own short list is nearer to hand than a place in each of the large entries.
    const auto isIn = [&](const Entry* entry) {
      return std::ranges::find(member.entries, entry) != member.entries.end();
    };
    const auto isMet = [&](const auto* term) { return HasValue(*bag, term->first, term->second); };
    // The indexed terms go first, because they compare pointers while HasValue has to read the
    // bag.
    if (std::ranges::all_of(entries, isIn) && std::ranges::all_of(unindexed, isMet)) {
      selected.insert(Retain(bag));
    }
  };

  // No entry narrows the search, so each member is tested against the unindexed terms, if there
  // are any.
  if (entries.empty()) {
    for (const auto& [identity, member] : m_members) consider(member.bag.Get(), member);
  } else {
    const auto smallest =
        std::ranges::min_element(entries, {}, [](auto* entry) { return entry->size(); });
    const Entry& candidates = **smallest;
    // Its own bags need no test against it. `candidates` refers to the entry itself, not to the
    // place in the vector, so it outlives this erasure.
    entries.erase(smallest);
    candidates.ForEach(consider);
  }
  return selected;
}

}  // namespace Veklibhelper500
