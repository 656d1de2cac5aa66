#include "vekframework/query/bag_table.h"

#include <algorithm>

#include "platform/base/trace.h"
#include "vekframework/query/property_values.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

constexpr char kTraceSource[] = "QBSet";

}  // namespace

BagTable::Index::Index(Comparator comparator)
    : m_isHashed(!comparator || comparator == defaultComparator ||
                 comparator == CaseInsensComparator),
      m_ordered(Less{comparator}) {}

auto BagTable::Index::Find(const SWCharString& value) const -> std::optional<EntryNumber> {
  const auto findIn = [&](const auto& keys) {
    const auto found = keys.find(value);
    return found == keys.end() ? std::nullopt : std::optional(found->second);
  };
  return m_isHashed ? findIn(m_hashed) : findIn(m_ordered);
}

void BagTable::Index::Add(const SWCharString& value, EntryNumber entry) {
  if (m_isHashed) {
    m_hashed.emplace(value, entry);
  } else {
    m_ordered.emplace(value, entry);
  }
}

void BagTable::AddIndex(int id, Comparator comparator) { m_indexes.try_emplace(id, comparator); }

auto BagTable::EntryFor(Index& index, const SWCharString& value) -> EntryNumber {
  if (const auto known = index.Find(value)) return *known;
  const EntryNumber added = m_entries.size();
  m_entries.emplace_back();
  index.Add(value, added);
  return added;
}

void BagTable::Insert(const BagPtr& bag) {
  Member& member = m_members.try_emplace(bag.Get(), Member{bag, {}}).first->second;
  for (auto& [id, index] : m_indexes) {
    if (!bag->isExistingPropName(id)) continue;
    PropertyValues values;
    VEK_ASSERT(ReadValues(*bag, id, values), "The property should exist: %1", id);
    for (const SWCharString& value : values) {
      // Noted first, so that no failure leaves the bag in an entry that `Erase` would miss.
      member.entries.push_back(EntryFor(index, value));
      m_entries[member.entries.back()].insert(bag.Get());
    }
  }
}

void BagTable::Erase(const BagPtr& bag) {
  const auto member = m_members.find(bag.Get());
  if (member == m_members.end()) return;
  for (const EntryNumber entry : member->second.entries) m_entries[entry].erase(bag.Get());
  m_members.erase(member);
}

BagSet BagTable::Select(const QBQuery::Terms& terms) const {
  std::vector<const Entry*> entries;
  std::vector<const QBQuery::Terms::value_type*> unindexed;
  entries.reserve(terms.size());
  for (const auto& term : terms) {
    if (const auto index = m_indexes.find(term.first); index == m_indexes.end()) {
      unindexed.push_back(&term);
    } else if (const auto entry = index->second.Find(term.second)) {
      entries.push_back(&m_entries[*entry]);
    } else {
      return {};
    }
  }

  BagSet selected;
  const auto consider = [&](CPropWireObject* bag) {
    const auto holdsBag = [&](const Entry* entry) { return entry->contains(bag); };
    const auto isMet = [&](const auto* term) { return HasValue(*bag, term->first, term->second); };
    if (std::ranges::all_of(entries, holdsBag) && std::ranges::all_of(unindexed, isMet)) {
      selected.insert(Retain(bag));
    }
  };

  if (entries.empty()) {
    for (const auto& [identity, member] : m_members) consider(member.bag.Get());
  } else {
    const auto smallest =
        std::ranges::min_element(entries, {}, [](const Entry* entry) { return entry->size(); });
    const Entry& candidates = **smallest;
    entries.erase(smallest);
    std::ranges::for_each(candidates, consider);
  }
  return selected;
}

}  // namespace Veklibhelper500
