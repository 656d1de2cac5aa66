/*
 * Keeps a set of bags that refuses a bag equal in content to a member, and answers queries by
 * terms. The rules of the set are here, while a BagTable, which knows bags by identity, holds
 * members and indexes. To find an equal bag, its properties become terms, the table selects
 * candidates, and their full content is compared. Indexes have to be added before bags, since a
 * new index is not filled from the members already there.
 */
#include "vekframework/QBSet.h"

#include <algorithm>

#include "platform/base/trace.h"
#include "vekframework/core/framework_errors.h"
#include "vekframework/query/bag_table.h"
#include "vekframework/query/property_values.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

constexpr char kTraceSource[] = "QBSet";

// A term for each property, which for a list names its last value.
QBQuery::Terms TermsOf(const CWireObject& bag) {
  QBQuery::Terms terms;
  for (const auto& [id, cell] : bag.GetPropertyIterator()) {
    PropertyValues values;
    if (VEK_ASSERT(ReadValues(bag, id, values),
                   "property with id %1 should exist in the passing property bag", id) &&
        !values.empty()) {
      // One value per list is enough, because the terms merely narrow the candidates.
      terms.emplace(id, values.back());
    }
  }
  return terms;
}

BagSet FindEqual(const BagTable& table, const CWireObject& bag) {
  return MapOutOfMemory([&] {
    BagSet found = table.Select(TermsOf(bag));
    // Lists "a", "b" and "c", "b" both give the term "b", so the candidates still need a full
    // comparison.
    std::erase_if(found, [&](const BagPtr& member) { return !HaveEqualContent(*member, bag); });
    return found;
  });
}

std::unique_ptr<BagTable> MakeTable(const auto&... original) {
  return MapOutOfMemory([&] { return std::make_unique<BagTable>(original...); });
}

}  // namespace

int defaultComparator(const SWCharString& left, const SWCharString& right) {
  return left.compareNoCase(right);
}

int CaseInsensComparator(const SWCharString& left, const SWCharString& right) {
  return defaultComparator(left, right);
}

QBSet::QBSet() : m_table(MakeTable()) {}

QBSet::QBSet(const ZQArray<int>& ids, const ZQArray<Comparator>& comparators) : QBSet() {
  for (std::size_t i = 0; i < ids.size(); ++i) {
    VEK_ASSERT(comparators.empty() || comparators.size() == ids.size(),
               "The size of id list and comparator list should be equal");
    // Ids beyond the end of the comparator list, or all of them if it is empty, get the default
    // one.
    addIndex(ids[i], i < comparators.size() ? comparators[i] : defaultComparator);
  }
}

QBSet::QBSet(const QBSet& other) : CRefCount(), m_table(MakeTable(*other.m_table)) {}

QBSet& QBSet::operator=(const QBSet& other) {
  // The new table is complete before the old one goes, so a failed copy leaves this set as it was.
  m_table = MakeTable(*other.m_table);
  return *this;
}

QBSet::~QBSet() = default;

void QBSet::addIndex(int id, Comparator comparator) {
  MapOutOfMemory([&] { m_table->AddIndex(id, comparator); });
}

void QBSet::PrefetchProperty(int id) { m_table->PrefetchProperty(id); }

bool QBSet::add(const BagPtr& bag) {
  // This also meets the condition of Insert that the bag is no member yet.
  if (!bag || contains(bag)) return false;
  MapOutOfMemory([&] { m_table->Insert(bag); });
  return true;
}

void QBSet::addAll(const BagSet& bags) {
  for (const BagPtr& bag : bags) add(bag);
}

void QBSet::remove(const BagPtr& bag) {
  if (!bag) return;
  // Identity comes first, as it finds a member even if its content has changed since it was added.
  if (m_table->Has(bag)) return m_table->Erase(bag);

  const BagSet equal = FindEqual(*m_table, *bag);
  VEK_ASSERT(equal.size() <= 1,
             "There should only one matching object, actually find %1 matching objects",
             equal.size());
  if (!equal.empty()) m_table->Erase(*equal.begin());
}

void QBSet::removeAll(const BagSet& bags) {
  for (const BagPtr& bag : bags) remove(bag);
}

bool QBSet::contains(const BagPtr& bag) const {
  return bag && (m_table->Has(bag) || !FindEqual(*m_table, *bag).empty());
}

bool QBSet::containsAll(const BagSet& bags) const {
  return size() >= bags.size() &&
         std::ranges::all_of(bags, [this](const BagPtr& bag) { return contains(bag); });
}

// If several bags have the value, this gives one of them, with no promise which.
BagPtr QBSet::get(int id, const SWCharString& value) const {
  const BagSet found = MapOutOfMemory([&] { return m_table->Select({{id, value}}); });
  return found.empty() ? nullptr : *found.begin();
}

bool QBSet::query(const QBQueryPtr& query, BagSet& result) const {
  // The old content of `result` is replaced. A query without terms selects every member.
  result = MapOutOfMemory([&] { return m_table->Select(query->m_terms); });
  return !result.empty();
}

void QBSet::bags(BagSet& result) const {
  result = MapOutOfMemory([&] { return m_table->Select({}); });
}

std::uint64_t QBSet::size() const { return m_table->Size(); }

}  // namespace Veklibhelper500
