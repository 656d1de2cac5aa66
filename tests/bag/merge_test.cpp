// In the texts below a flags field that begins with "1" is that of a deleted value, with "3" of a
// deleted bag, with "8" of a dirty value and with "U" or "W" of a read-only value or bag.

#include <gmock/gmock.h>

#include <vector>

#include "sample_bag.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;
using testing::ElementsAre;
using testing::IsEmpty;

// Target and other must be spelled just as MakeURLA returns them, since ExpectOutcomes compares
// both with the bags' text after the merge. An empty outcome is a bag without properties.
struct Combination {
  const char* target;
  const char* other;
  const char* outcome;
};

// `combine` changes a copy of the target; neither the original nor the other bag may notice.
void ExpectOutcomes(std::initializer_list<Combination> cases, auto combine) {
  for (const auto& [targetText, otherText, outcome] : cases) {
    const CapturedLog log;
    const CWireObject original(targetText), other(otherText);
    // The copy shares its cells with the original, so a merge that wrote into a shared cell
    // instead of cloning it would show in the original's text below.
    CWireObject target(original);
    combine(target, other);
    EXPECT_EQ(target.MakeURLA(), outcome) << targetText << " with " << otherText;
    EXPECT_EQ(original.MakeURLA(), targetText);
    EXPECT_EQ(other.MakeURLA(), otherText);
    EXPECT_THAT(log.Assertions(), IsEmpty());
  }
}

// Empty texts under 1 and 2 leave "a" and "b" alone, deleted or not, while 3 and 4 are new and
// come in as they are. An empty number is no empty text: it replaces even the read-only "a", and
// the nested bag is replaced whole, not merged.
TEST(BagMerge, AppendLetsAnEmptyTextOnlyFillAGap) {
  ExpectOutcomes({{"3&1=a,0P&2=b,0P", "3&1,0P&2,1P&3,0P&4,1P", "3&1=a,0P&2=b,0P&3,0P&4,1P"},
                  {"3&1=a,UP&5={3&2,03},2z", "3&1,03&5={3&3,03},2z", "3&1,03&5={3&3,03},2z"}},
                 [](auto& target, auto& other) { EXPECT_EQ(target.Append(other), 1); });

  // The 9 is there beforehand to show that new ids join the set and do not replace it. Only 3 is
  // added, because the deleted marker under 1 counts as an existing property.
  ZQSet<int> added{9};
  ExpectOutcomes({{"3&1,1P&2=2,03", "3&1=7,03&2=7,03&3=7,03", "3&1,1P&2=2,03&3=7,03"}},
                 [&](auto& target, auto& other) { target.AppendWithoutOverwrite(other, added); });
  EXPECT_THAT(added, ElementsAre(3, 9));
}

// Unlike with ApplyDelta, a marker takes the place of the value, here under 1 and under 2 in the
// nested bag. Nested 3 survives, 4 is added, and the target's bag keeps its own flags "2z".
TEST(BagMerge, AppendWireObjectEntersNestedBagsAndStoresMarkers) {
  ExpectOutcomes({{"3&1=a,0P&5={3&2=1,03&3=1,03},2z", "3&1,1P&5={3&2,1P&4,03},?z",
                   "3&1,1P&5={3&2,1P&3=1,03&4,03},2z"}},
                 CWireObject::AppendWireObject);
}

TEST(BagMerge, ApplyDelta) {
  // A marker removes what it names, even a read-only value, but is stored where there is nothing
  // to remove, as with 3 in the first case. A deleted bag takes the whole nested bag with it,
  // whatever the delta's bag holds. The last argument lists ids to skip at the outermost level
  // only: 9 stays 0 there, yet becomes 1 inside 5.
  ExpectOutcomes(
      {
          {"3&1=a,UP&2=2,U3", "3&1,1P&2=b,8P&3,1P", "3&2=b,8P&3,1P"},
          {"3&5={3&2,03},2z&6=1,03", "3&5=1,03&6={3&2,03},2z", "3&5=1,03&6={3&2,03},2z"},
          {"3&5={3&2,03},2z", "3&5={3&3,03},3z", ""},
          {"3&5={3&6={3&2,03&3,03},2z},2z", "3&5={3&6={3&2,1P},2z},2z", "3&5={3&6={3&3,03},2z},2z"},
          {"3&5={3&9,03},2z&9,03", "3&5={3&9=1,03},2z&9=1,03", "3&5={3&9=1,03},2z&9,03"},
      },
      [](auto& target, auto& delta) { CWireObject::ApplyDelta(target, delta, {9}); });
}

TEST(BagMerge, EndsAtAReadOnlyNestedBag) {
  const CapturedLog log;
  CWireObject target("3&5={},Wz");
  // Properties are applied in order of their ids and nothing is rolled back: 1 has arrived when
  // the read-only bag under 5 throws, and 6 is never reached.
  EXPECT_THROW(CWireObject::ApplyDelta(target, CWireObject("3&1,03&5={3&2,03},2z&6,03")),
               CWireObject::ReadOnlyProperty);
  EXPECT_EQ(target.MakeURLA(), "3&1,03&5={},Wz");
}

// Refuses the cells that have a bit of the mask. Its id 5 is a bag that does the same.
struct ChoosyBag : CWireObject {
  explicit ChoosyBag(bool hasNested) {
    if (!hasNested) return;
    // The nested bag has to exist first, as UpdateExistingPropertyBag only swaps the bag of a
    // property that is there. The inner ChoosyBag is made with false, which ends the recursion.
    SetPropBag(5);
    UpdateExistingPropertyBag(5, MakeRef<ChoosyBag>(false));
  }
  bool PropertyMergeShouldFail(int, const TypeHolder::ConstPtr& cell,
                               std::uint32_t mask) const override {
    return cell->getFlag() & mask;
  }
};

// The dirty cells 6 and 2 inside 5 are refused. A refusal inside a nested bag is reported under
// the id of that bag, so the first case names 5, though 3 still gets into it. With `stops` the
// merge ends at the first refusal, before 7. Without `mergesNested` the bag under 5 is taken
// whole, its dirty 2 included.
TEST(BagMerge, ReportsWhatTheTargetRefuses) {
  const CWireObject source("3&1,03&5={3&2,83&3,03},2z&6,83&7,03");
  const struct {
    bool mergesNested, stops;
    const char* outcome;
    ZQSet<int> refused;
  } cases[] = {
      {true, false, "3&1,03&5={3&3,03},2z&7,03", {5, 6}},
      {true, true, "3&1,03&5={},2z", {5}},
      {false, true, "3&1,03&5={3&2,83&3,03},2z", {6}},
  };
  for (const auto& expected : cases) {
    ChoosyBag target(true);
    ZQSet<int> refused;
    source.MergeObjectTo(&target, {}, true, expected.mergesNested, kDirtyBit, refused,
                         expected.stops);
    EXPECT_EQ(target.MakeURLA(), expected.outcome);
    EXPECT_EQ(refused, expected.refused);
  }
}

TEST(BagMerge, TakesFromItselfAndFromABagInsideIt) {
  CWireObject bag("3&1,1P&2=2,03&5={3&3,1P&4,03},2z");
  // Target and delta are one bag, so each marker removes itself while the bag is being read, at
  // both levels.
  CWireObject::ApplyDelta(bag, bag);
  EXPECT_EQ(bag.MakeURLA(), "3&2=2,03&5={3&4,03},2z");

  // The plus turns the lambda into a function pointer, so that both elements have the one type
  // that the list needs.
  const auto combinations = {+[](CWireObject& to, const CWireObject& from) { to.Append(from); },
                             CWireObject::AppendWireObject};
  for (const auto combine : combinations) {
    CWireObject outer("3&5={3&5=1,03&6=2,03},2z");
    // Writing 5 replaces the very cell that holds the source, and 6 must still be read from it
    // afterwards.
    combine(outer, outer.GetPropBag(5));
    EXPECT_EQ(outer.MakeURLA(), "3&5=1,03&6=2,03");
  }
}

TEST(BagMerge, OnePropertyIsSharedOrClonedForTheVersion) {
  const auto source = MakeRef<CWireObject>("3&1,1P&2=7,83");
  CWireObject same("3&1=a,0P"), older(kV2);
  // The marker under 1 makes UpdateProp remove the property, whereas CopyProp stores the marker.
  // An id that the source lacks gives false from both.
  EXPECT_TRUE(same.UpdateProp(1, *source) && same.UpdateProp(2, *source));
  EXPECT_TRUE(older.CopyProp(1, source) && older.CopyProp(2, source));
  EXPECT_FALSE(same.UpdateProp(3, *source) || same.CopyProp(3, source, true));

  EXPECT_EQ(same.MakeURLA(), "3&2=7,83");
  EXPECT_EQ(older.MakeURLA(), "2:ZQ_DESCRIPTION=,1P&ZQ_ID=7,83");
  EXPECT_EQ(CellOf(same, 2), CellOf(*source, 2));
  EXPECT_NE(CellOf(older, 2), CellOf(*source, 2));
}

TEST(BagMerge, ARestoredCellPassesByADerivedBagsStore) {
  struct KeepingBag : CWireObject {
    int GetPropDeleted(int id, TypeHolder::ConstPtr& cell) const override {
      return removed.GetPropW(id, cell);
    }
    // Records the id and drops the cell, so whatever shows up in the target's text did not come
    // through this override. Here 1 with flags "013" bypasses it, and 2 with "03" goes through it.
    void SetPropW(int id, const TypeHolder::Ptr&) override { stored.push_back(id); }
    const CWireObject removed{"3&1=7,013&2=7,03"};
    std::vector<int> stored;
  } target;
  const auto source = MakeRef<KeepingBag>();

  // The source has no properties of its own; only with true does CopyProp find the cells that
  // GetPropDeleted offers.
  EXPECT_FALSE(target.CopyProp(1, source, false));
  EXPECT_TRUE(target.CopyProp(1, source, true) && target.CopyProp(2, source, true));
  EXPECT_EQ(target.MakeURLA(), "3&1=7,013");
  EXPECT_THAT(target.stored, ElementsAre(2));
}

TEST(BagMerge, OnlyAnExistingNestedBagCanBeGivenABagToShare) {
  struct OpenBag : CWireObject {
    using CWireObject::CWireObject;
    using CWireObject::UpdateExistingPropertyBag;
  } bag("3&1,03&5={},3z");
  const CWireObject copy(bag);
  const auto shared = MakeRef<CWireObject>();

  const CapturedLog log;
  EXPECT_FALSE(bag.UpdateExistingPropertyBag(1, shared) ||
               bag.UpdateExistingPropertyBag(2, shared));
  // Giving a bag to the deleted property brings it back: "3z" becomes "2z". The earlier copy keeps
  // its empty deleted bag, while later writes through `shared` show in this one.
  EXPECT_TRUE(bag.UpdateExistingPropertyBag(5, shared));
  shared->SetPropLong(2, 7);
  EXPECT_EQ(bag.MakeURLA(), "3&1,03&5={3&2=7,03},2z");
  EXPECT_EQ(copy.MakeURLA(), "3&1,03&5={},3z");
  EXPECT_THAT(log.Assertions(), ElementsAre(testing::EndsWith("Property bag doesn't exist.")));
}

TEST(BagDelta, UpdateRefreshesWhatItNamesAndSparesSharedCells) {
  // Only ids that the delta already names are refreshed, so 4 in the first case stays out. What
  // the source lacks is marked deleted but keeps its value, as in "1=1,13". Nested bags follow the
  // same rule, unless the delta's is deleted or no bag at all; then the source's bag is taken
  // whole.
  ExpectOutcomes(
      {
          {"3&1=1,03&2=1,03&3,1P", "3&2=b,0P&3=3,03&4,03", "3&1=1,13&2=b,0P&3=3,03"},
          {"3&5={3&1=1,03&2,03},2z", "3&5={3&2=2,03&3,03},2z", "3&5={3&1=1,13&2=2,03},2z"},
          {"3&5=1,03&6={},2z", "3&5={3&2,03},2z", "3&5={3&2,03},2z&6={},3z"},
          {"3&5={3&1,03},3z", "3&5={3&2,03},2z", "3&5={3&2,03},2z"},
      },
      [](auto& delta, auto& source) { CWireObject::UpdateDelta(source, delta); });

  CWireObject delta("3&5={3&5=1,03&6=2,03},2z&6,03");
  // The source lies inside the delta, and refreshing 5 replaces its cell before 6 is looked up.
  CWireObject::UpdateDelta(delta.GetPropBag(5), delta);
  EXPECT_EQ(delta.MakeURLA(), "3&5=1,03&6=2,03");
}

TEST(BagDelta, SubtractRemovesWhatTheOtherNames) {
  // Ids alone decide: values, kinds and deleted markers make no difference. Only where both sides
  // have a nested bag are its properties subtracted one by one, and a bag left empty by that goes
  // too, up to the top in the last case.
  ExpectOutcomes(
      {
          {"3&1=1,03&2,03&5={3&2,03},2z&6,03", "3&1=x,0P&5,03&6={},2z&7={},2z", "3&2,03"},
          {"3&5={3&2,03&3,03},2z", "3&5={3&2=9,03&4,03},2z", "3&5={3&3,03},2z"},
          {"3&5={3&6={3&2,03},2z},2z", "3&5={3&6={3&2,1P},2z},2z", ""},
      },
      CWireObject::DeltaSubtract);

  CWireObject delta = SampleBag();
  CWireObject::DeltaSubtract(delta, delta);
  EXPECT_EQ(delta.GetCount(), 0u);
}

TEST(BagDelta, APlainValueWithTheBagFlagIsReportedAndLeftAlone) {
  CWireObject odd, bag("3&5={3&2,03},2z");
  const auto cell = MakeRef<LongHolder>();
  // The flag promises a nested bag, but the holder has only a number, so a merge that goes by the
  // flag finds no bag to enter.
  cell->setPropBit(CWireObject::ePropBag);
  odd.SetPropW(5, cell);

  const CapturedLog log;
  CWireObject::ApplyDelta(bag, odd);
  CWireObject::UpdateDelta(odd, bag);
  CWireObject::DeltaSubtract(bag, odd);
  EXPECT_EQ(bag.MakeURLA(), "3&5={3&2,03},2z");
  EXPECT_THAT(log.Assertions(), ElementsAre(testing::EndsWith("despite ePropBag being set."),
                                            testing::EndsWith("(id=5) from source propery bag.")));
  EXPECT_TRUE(log.Traced("DeltaSubtract(): Unexpected error"));
}

TEST(BagDelta, SentAsTextItMakesAReplicaEqual) {
  for (const auto version : {kV1, kV2, kV3}) {
    CWireObject source = SampleBag(), delta(version);
    CWireObject replica(source.MakeURLA());

    // The delta only has to name what was touched.
    for (CWireObject* bag : {&source, &delta}) {
      CWireObject& inner = bag->SetPropBag(u"Inner").SetPropBag(u"Inner");
      inner.SetPropInt64(u"ZQ_FILE3", bag == &source ? 5 : 0);
      // The delta's values are placeholders that UpdateDelta overwrites from the source. The "&"
      // also separates records, so it must survive being escaped in the text.
      inner.SetPropString(u"added", bag == &source ? u"a&b" : u"");
      inner.MarkPropDeleted(u"ZQ_NAME");
      bag->MarkPropDeleted(14);
      bag->SetPropBag(15).SetPropLong(2, bag == &source);
    }
    // The source really loses these two, so UpdateDelta finds them missing and leaves the delta's
    // markers to remove them from the replica.
    source.SetPropBag(u"Inner").SetPropBag(u"Inner").RemovePropW(u"ZQ_NAME");
    source.RemovePropW(14);
    // Without a difference here, the equality below would prove nothing.
    ASSERT_TRUE(source.IsPropertiesChangedSince(replica));

    CWireObject::UpdateDelta(source, delta);
    CWireObject::ApplyDelta(replica, CWireObject(delta.MakeURLA()));
    EXPECT_EQ(Describe(replica), Describe(source));
    EXPECT_FALSE(source.IsPropertiesChangedSince(replica));
  }
}

TEST(BagChanges, AreIdsAndValuesButNotFlags) {
  // A dirty bit at the top level is no change, but one inside a nested bag is: "2,83" against
  // "2,03" reports 5. Ids on one side only count from either side, and texts compare by case.
  const struct {
    const char *before, *now;
    ZQSet<int> changed;
  } cases[] = {
      {"", "", {}},
      {"3&1=1,03&5={3&2,03},2z", "3&1=1,83&5={3&2,03},?z", {}},
      {"3&1,03&3,03&4=a,0P&8,03", "3&2,03&3,03&4=A,0P", {1, 2, 4, 8}},
      {"3&1,03", "3&1,03&7,03&8,03", {7, 8}},
      {"3&1=1,03&5={3&2,03},2z", "3&1=1,02&5={3&2,83},2z", {1, 5}},
  };
  const CapturedLog log;
  for (const auto& expected : cases) {
    SCOPED_TRACE(expected.now);
    const CWireObject before(expected.before), now(expected.now);
    ZQSet<int> changed;
    now.GetPropertiesChangedSince(before, changed);
    EXPECT_EQ(changed, expected.changed);
    EXPECT_EQ(now.IsPropertiesChangedSince(before), !changed.empty());
    for (int id = 1; id < 10; ++id) {
      // The extra high bit must not disturb the lookup: the answer has to be that for the plain
      // id.
      EXPECT_EQ(now.IsPropertyDifferentFromBefore(before, id | 1 << 29), changed.contains(id));
    }
  }
}

}  // namespace
}  // namespace Veklibhelper500
