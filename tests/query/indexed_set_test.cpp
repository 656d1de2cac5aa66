/*
 * Checks that a set of property bags gives the right answers to queries by property text, whether
 * it scans its members or uses indexes. Small helpers build bags, a QBSet takes them in, and
 * Select runs a query and checks its return value against the result. The parameterised tests run
 * without an index, with the library's comparator and with a reversed one; only the list that ends
 * early may answer differently by parameter. The plain tests that follow look at what indexes
 * keep: their comparator, their keys, their copies and the order of answers.
 */
#include <gmock/gmock.h>

#include <random>

#include "support/captured_log.h"
#include "vekframework/QBSet.h"
#include "veklibhelper/property_ids.h"

using namespace Nimbra500;
using namespace Veklibhelper500;
using testing::ElementsAre;
using testing::IsEmpty;
using Terms = QBQuery::Terms;

namespace {

constexpr int kName = PropId::ZQ_NAME;
constexpr int kKind = PropId::ZQ_SERVER_KIND;
constexpr int kValue = PropId::ZQ_VALUE;

BagPtr Bag(const Terms& texts = {}) {
  const BagPtr bag = MakeRef<CPropWireObject>();
  for (const auto& [id, text] : texts) bag->SetProperty(id, text);
  return bag;
}

// Elements go under the names "1", "2" and so on, with their count in ZQ_TOTAL: {b, c} becomes
// "1"=b, "2"=c and a total of 2. The increment comes before the use, so numbering starts at 1 and
// `position` ends as the count. No texts give a total of 0.
CWireObject& SetList(CWireObject& bag, PropKey key, const std::vector<SWCharString>& texts) {
  CWireObject& list = bag.SetPropBag(key);
  int position = 0;
  for (const auto& text : texts) list.SetPropString(SWCharString() << ++position, text);
  list.SetPropLong(PropId::ZQ_TOTAL, position);
  return list;
}

BagPtr ListBag(const std::vector<SWCharString>& texts) {
  const BagPtr bag = Bag();
  SetList(*bag, kValue, texts);
  return bag;
}

BagSet Select(const QBSet& set, const Terms& terms) {
  // The result starts with a bag that is in no set. A query that adds to its output instead of
  // replacing it fails the comparisons.
  BagSet result{Bag()};
  const bool found = set.query(MakeRef<QBQuery>(terms), result);
  EXPECT_EQ(found, !result.empty());
  return result;
}

// Swapping the arguments reverses the order but leaves equality as it was, blind to case, so
// lookups must find the same bags.
int Descending(const SWCharString& left, const SWCharString& right) {
  return right.compareNoCase(left);
}

// Texts of one length count as equal, so "b" finds "a". A test can thus tell from an answer which
// comparator an index uses.
int ByLength(const SWCharString& left, const SWCharString& right) {
  return static_cast<int>(left.size()) - static_cast<int>(right.size());
}

// Scanning, and indexes of the library's comparator and of a foreign one, must agree. The set also
// fetches a property ahead, which some bags lack and removed ones leave stale: no answer may
// change.
class AnyIndex : public testing::TestWithParam<Comparator> {
 protected:
  AnyIndex() {
    set.PrefetchProperty(kKind);
    if (!GetParam()) return;
    // Indexes come before any bag, since they know only bags added later. kKind gets none, so a
    // query that names it has a term that no index covers.
    for (const int id : {kName, kValue}) set.addIndex(id, GetParam());
  }

  CapturedLog log;
  QBSet set;
};

INSTANTIATE_TEST_SUITE_P(, AnyIndex, testing::Values(nullptr, defaultComparator, Descending));

TEST_P(AnyIndex, MatchesValuesByTheirText) {
  const BagPtr text = Bag({{kValue, u"ÉCOLE"}}), number = Bag(), flag = Bag();
  number->SetProperty(kValue, -7);
  flag->SetProperty(kValue, true);
  const BagPtr list = ListBag({u"a"});
  // Reaches the list that ListBag made and adds a second element that is itself a list. The total
  // has to rise to 2 to cover it. The content is then a, (b, c), and the query for "C" must look
  // one level down.
  CWireObject& outer = list->SetPropBag(kValue);
  SetList(outer, u"2", {u"b", u"c"});
  outer.SetPropLong(PropId::ZQ_TOTAL, 2);
  set.addAll({text, number, flag, list, Bag({{kName, u"lacks the value"}})});

  EXPECT_THAT(Select(set, {{kValue, u"école"}}), ElementsAre(text));
  EXPECT_THAT(Select(set, {{kValue, u"-7"}}), ElementsAre(number));
  EXPECT_THAT(Select(set, {{kValue, u"1"}}), ElementsAre(flag));
  EXPECT_THAT(Select(set, {{kValue, u"A"}}), ElementsAre(list));
  EXPECT_THAT(Select(set, {{kValue, u"C"}}), ElementsAre(list));
  // Empty text is a term like any other and matches nothing here, not even the bag that lacks the
  // value. No terms at all match all five members.
  EXPECT_THAT(Select(set, {{kValue, u""}}), IsEmpty());
  EXPECT_EQ(Select(set, {}).size(), 5u);
  EXPECT_THAT(log.Assertions(), IsEmpty());
}

TEST_P(AnyIndex, AnUnreadablePropertyMatchesNothing) {
  const BagPtr real = Bag(), noTotal = ListBag({u"1"});
  real->SetProperty(kValue, 1.0);
  // Element "1" stays in the list, but without a total the list cannot be read. Both bags still
  // become members.
  noTotal->SetPropBag(kValue).RemovePropW(PropId::ZQ_TOTAL);
  set.addAll({real, noTotal});

  EXPECT_FALSE(set.get(kValue, u"1"));
  EXPECT_EQ(set.size(), 2u);
  EXPECT_TRUE(log.Asserted("other types are not supported"));
  EXPECT_TRUE(log.Asserted("Only support ZQ_TOTAL format in the property bag"));
}

TEST_P(AnyIndex, AListThatEndsEarlyIsIndexedAsFarAsItGoes) {
  const BagPtr bag = ListBag({u"a"});
  bag->SetPropBag(kValue).SetPropLong(PropId::ZQ_TOTAL, INT32_MAX);
  set.add(bag);

  // The total promises far more than the one element. An index has entered "a" by the time reading
  // fails at element 2, while a scan takes the failure as no match.
  EXPECT_EQ(set.get(kValue, u"a"), GetParam() ? bag : nullptr);
  EXPECT_TRUE(log.Asserted("Failed to get property 2 from property bag"));
}

TEST_P(AnyIndex, EqualContentCountsAsTheSameBag) {
  const BagPtr member = ListBag({u"a", u"b"});
  EXPECT_TRUE(set.add(member));
  EXPECT_FALSE(set.add(member));
  EXPECT_FALSE(set.add(ListBag({u"A", u"B"})));
  EXPECT_FALSE(set.add(nullptr));

  const BagPtr larger = ListBag({u"a", u"b"});
  larger->SetProperty(kKind, u"k");
  // These differ from the member in element order, in length, by having nothing, and by one
  // property more. Removing them must leave the member in place, which the next check confirms.
  for (const BagPtr& other : {ListBag({u"b", u"a"}), ListBag({u"b"}), Bag(), larger}) {
    EXPECT_FALSE(set.contains(other));
    set.remove(other);
  }
  EXPECT_TRUE(set.containsAll({ListBag({u"a", u"b"})}));
  // The same content asked for twice is not contained in a set that has it once.
  EXPECT_FALSE(set.containsAll({member, ListBag({u"a", u"b"})}));

  set.remove(ListBag({u"a", u"B"}));
  EXPECT_EQ(set.size(), 0u);
  EXPECT_FALSE(set.get(kValue, u"a"));
}

TEST_P(AnyIndex, AgreesWithAPlainListThroughAddsAndRemovals) {
  // The fixed seed repeats the same 500 steps on each run, so a reported step can be reproduced.
  std::mt19937 random(1);
  const auto someTerms = [&] {
    Terms terms;
    for (const int id : {kName, kKind, kValue}) {
      // A property is absent or one of 0, 1 and 2, which makes 4 * 4 * 4 = 64 possible contents.
      // With so few, repeated adds and removals that hit a member are frequent.
      if (random() % 4 != 0) terms[id] << random() % 3;
    }
    return terms;
  };

  std::map<Terms, BagPtr> model;
  for (int step = 0; step < 500; ++step) {
    const Terms content = someTerms();
    const BagPtr bag = Bag(content);
    if (random() % 3 != 0) {
      // `emplace` refuses a content that the model already has, just as the set must refuse an
      // equal bag.
      ASSERT_EQ(set.add(bag), model.emplace(content, bag).second);
    } else {
      set.remove(bag);
      model.erase(content);
    }

    const Terms wanted = someTerms();
    BagSet expected;
    for (const auto& [terms, member] : model) {
      // A member matches if the wanted pairs are a subset of its own; no wanted pairs match all
      // members. `includes` relies on both sides being sorted.
      if (std::ranges::includes(terms, wanted)) expected.insert(member);
    }
    ASSERT_EQ(Select(set, wanted), expected) << "step " << step;
  }
}

TEST(IndexedSet, AnIndexKeepsItsFirstComparatorAndKnowsOnlyLaterBags) {
  QBSet set;
  set.add(Bag({{kName, u"early"}}));
  set.addIndex(kName, ByLength);
  set.addIndex(kName, defaultComparator);
  const BagPtr later = Bag({{kName, u"later"}});
  set.add(later);
  // Both names have five letters, so ByLength finds "later" under "early". The early bag is
  // missing because it was added before the index; the default comparator would have found
  // nothing.
  EXPECT_THAT(Select(set, {{kName, u"early"}}), ElementsAre(later));
}

TEST(IndexedSet, AnIdWithoutAComparatorGetsTheDefault) {
  CapturedLog log;
  QBSet set({kName, kKind}, {ByLength});
  EXPECT_EQ(log.Count(CapturedLog::Kind::kAssertion, "comparator list should be equal"), 2u);

  set.add(Bag({{kName, u"a"}, {kKind, u"k"}}));
  // "b" finds "a" by length, and "K" finds "k" by ignoring case. That "j" then finds nothing shows
  // that kKind is not compared by length.
  EXPECT_EQ(Select(set, {{kName, u"b"}, {kKind, u"K"}}).size(), 1u);
  EXPECT_FALSE(set.get(kKind, u"j"));
}

TEST(IndexedSet, AChangedBagKeepsItsOldKeyUntilItIsRemoved) {
  QBSet set(ZQArray<int>{kName});
  const BagPtr bag = Bag({{kName, u"old"}});
  set.add(bag);
  bag->SetProperty(kName, u"new");
  EXPECT_EQ(set.get(kName, u"old"), bag);
  EXPECT_FALSE(set.get(kName, u"new"));

  // The bag no longer holds the text that it is indexed under, yet its entry must go. A reference
  // count of 1 shows that the set keeps nothing of it.
  set.remove(bag);
  EXPECT_FALSE(set.get(kName, u"old"));
  EXPECT_EQ(bag->GetRefCount(), 1);
}

TEST(IndexedSet, OfSeveralEqualMembersTheOldestIsRemoved) {
  CapturedLog log;
  QBSet set;
  const BagPtr first = Bag({{kName, u"a"}}), second = Bag({{kName, u"b"}});
  set.addAll({first, second});
  // Two equal members can arise only by a change after the adds, as `add` would refuse the second.
  second->SetProperty(kName, u"a");

  set.remove(Bag({{kName, u"a"}}));
  EXPECT_THAT(Select(set, {}), ElementsAre(second));
  EXPECT_TRUE(log.Asserted("actually find 2 matching objects"));
}

TEST(IndexedSet, ACopySharesOnlyTheBags) {
  const BagPtr bag = Bag({{kName, u"a"}});
  auto original = MakeRef<QBSet>(ZQArray<int>{kName}, ZQArray<Comparator>{ByLength});
  original->add(bag);
  QBSet copy(*original), assigned;
  assigned = *original;

  copy.remove(bag);
  // Finding "a" by "b" shows that the comparator was copied too. The original is then destroyed,
  // so the assigned set must not lean on its index.
  EXPECT_EQ(original->get(kName, u"b"), bag);
  original = nullptr;
  EXPECT_EQ(assigned.get(kName, u"b"), bag);
  EXPECT_FALSE(copy.get(kName, u"b"));
}

TEST(IndexedSet, ACopyOfAnIndexOfManyValuesKeepsEveryLink) {
  // Enough names for the index to grow several times, and one kind for all of them.
  constexpr int kCount = 300;
  QBSet original(ZQArray<int>{kName, kKind});
  std::vector<BagPtr> bags;
  for (int number = 0; number < kCount; ++number) {
    bags.push_back(Bag({{kName, SWCharString(u"Name") << number}, {kKind, u"k"}}));
    original.add(bags.back());
  }
  QBSet copy(original);
  // Takes the even numbers out of the copy alone. The original must still find all 300, and the
  // copy the 150 odd ones, also through the single kind that they share.
  for (int number = 0; number < kCount; number += 2) copy.remove(bags[number]);

  for (int number = 0; number < kCount; ++number) {
    const SWCharString name = SWCharString(u"NAME") << number;
    EXPECT_EQ(original.get(kName, name), bags[number]) << number;
    EXPECT_EQ(copy.get(kName, name), number % 2 ? bags[number] : BagPtr()) << number;
  }
  EXPECT_EQ(Select(original, {{kKind, u"K"}}).size(), std::size_t{kCount});
  EXPECT_EQ(Select(copy, {{kKind, u"K"}}).size(), std::size_t{kCount / 2});
}

TEST(IndexedSet, AnswersComeOldestFirstWhereverTheBagsLie) {
  // Freed places are used again out of order.
  std::vector<BagPtr> bags(64);
  std::ranges::generate(bags, [] { return Bag(); });
  std::ranges::shuffle(bags, std::mt19937(1));
  for (BagPtr& bag : bags) bag = nullptr;

  QBSet set(ZQArray<int>{kKind});
  int number = 0;
  for (BagPtr& bag : bags) bag = Bag({{kKind, u"k"}, {kName, SWCharString() << ++number}});
  // Bags are added in the reverse of the order they were made in, yet answers must follow the
  // making. Their numbers keep them from being equal, or the set would refuse all but one.
  std::for_each(bags.rbegin(), bags.rend(), [&](const BagPtr& bag) { set.add(bag); });
  EXPECT_THAT(Select(set, {{kKind, u"k"}}), testing::ElementsAreArray(bags));
}

}  // namespace
