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
  const auto member = std::make_shared<Member>(Member{bag, {}});
  member->entries.reserve(m_indexes.size());
  m_members.emplace(bag.Get(), member);
  for (auto& [id, index] : m_indexes) {
    if (!bag->isExistingPropName(id)) continue;
    PropertyValues values;
    VEK_ASSERT(ReadValues(*bag, id, values), "The property should exist: %1", id);
    for (const SWCharString& value : values) {
      // Noted first, so that no failure leaves the bag in an entry that `Erase` would miss.
      member->entries.push_back(EntryFor(index, value));
      m_entries[member->entries.back()].insert(member.get());
    }
  }
}

void BagTable::Erase(const BagPtr& bag) {
  const auto found = m_members.find(bag.Get());
  if (found == m_members.end()) return;
  const Member* member = found->second.get();
  for (const EntryNumber entry : member->entries) m_entries[entry].erase(member);
  m_members.erase(found);
}

BagSet BagTable::Select(const QBQuery::Terms& terms) const {
  std::vector<EntryNumber> entries;
  std::vector<const QBQuery::Terms::value_type*> unindexed;
  entries.reserve(terms.size());
  for (const auto& term : terms) {
    if (const auto index = m_indexes.find(term.first); index == m_indexes.end()) {
      unindexed.push_back(&term);
    } else if (const auto entry = index->second.Find(term.second)) {
      entries.push_back(*entry);
    } else {
      return {};
    }
  }

  BagSet selected;
  const auto consider = [&](const Member& member) {
    // Its own short list is nearer to hand than a place in each of the large entries.
    const auto isIn = [&](EntryNumber entry) {
      return std::ranges::find(member.entries, entry) != member.entries.end();
    };
    const auto isMet = [&](const auto* term) {
      return HasValue(*member.bag, term->first, term->second);
    };
    if (std::ranges::all_of(entries, isIn) && std::ranges::all_of(unindexed, isMet)) {
      selected.insert(member.bag);
    }
  };

  if (entries.empty()) {
    for (const auto& [identity, member] : m_members) consider(*member);
  } else {
    const EntryNumber smallest =
        std::ranges::min(entries, {}, [&](EntryNumber entry) { return m_entries[entry].size(); });
    for (const Member* member : m_entries[smallest]) consider(*member);
  }
  return selected;
}

}  // namespace Veklibhelper500
