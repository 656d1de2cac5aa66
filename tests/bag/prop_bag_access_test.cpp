/*
 * Drives CPropWireObject and checks the flags, values and views that result. One suite covers
 * single properties: typed and variant access, removal, renaming, mapped bags and listings. The
 * other covers numbered members under a count property, where removing one shifts the later ones
 * down. Both suite names are aliases of one fixture, which gives a test its own root bag and
 * detaches child views at the end. Several tests clear the dirty marks midway, because a leftover
 * mark would hide whether the next call set one.
 */
#include <cmath>
#include <vector>

#include "prop_bag_fixture.h"
#include "veklibhelper/property_ids.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;
using testing::ElementsAre;

using PropBagAccess = PropBagTest;
using PropBagMembers = PropBagTest;

const SDateTime kNoon(2024, 7, 1, 12, 0, 0, STimeZone::TZ_UTC());

// Takes one property type through adding, changing, removing and restoring. The two values must
// differ, or the read after removal could not tell whether the change was stored.
template <class T>
void ExpectLifeOfAProperty(const T& first, const T& second) {
  SCOPED_TRACE(typeid(T).name());
  // Dates carry kDateBit on top of whatever flags the caller passed, so it is part of their
  // expected values.
  const int implied = std::is_same_v<T, SDateTime> ? kDateBit : 0;
  CPropWireObject bag;
  T value{};
  int flags = 0;
  EXPECT_FALSE(bag.GetProperty(kA, value, flags));
  EXPECT_TRUE(bag.SetProperty(kB, first));
  EXPECT_EQ(FlagsOf(bag, kB), implied | kDirtyBit);

  EXPECT_TRUE(bag.AddProperty(kA, first, kHiddenBit));
  EXPECT_FALSE(bag.AddProperty(kA, second, 0));
  // Without this the dirty mark from the addition would remain, and setting an equal value could
  // not be shown to leave the property unmarked.
  bag.CleanupDirtyProperties();
  EXPECT_TRUE(bag.SetProperty(kA, first));
  EXPECT_EQ(FlagsOf(bag, kA), implied | kHiddenBit);

  EXPECT_TRUE(bag.SetProperty(kA, second));
  EXPECT_TRUE(bag.RemoveProperty(kA));
  EXPECT_FALSE(bag.RemoveProperty(kA));
  // A removed property stays readable: the getter succeeds with the last value, and only the
  // delete bit in the flags tells that it is gone.
  EXPECT_TRUE(bag.GetProperty(kA, value, flags));
  EXPECT_TRUE(value == second);
  EXPECT_EQ(flags, implied | kHiddenBit | kDirtyBit | kDeleteBit);

  // The removal has been sent, so the return must be sent too.
  EXPECT_TRUE(bag.CleanupDirtyProperty(kA));
  EXPECT_TRUE(bag.SetProperty(kA, second));
  EXPECT_EQ(FlagsOf(bag, kA), implied | kHiddenBit | kDirtyBit);
}

TEST_F(PropBagAccess, EveryTypeIsAddedChangedRemovedAndRestored) {
  ExpectLifeOfAProperty<SWCharString>(u"text", u"TEXT");
  // Zero, false and a default date are used as first values, so setting an absent property to its
  // type's default must still create it and mark it dirty.
  ExpectLifeOfAProperty<std::int32_t>(0, -1);
  ExpectLifeOfAProperty<bool>(false, true);
  ExpectLifeOfAProperty<std::int16_t>(1, 2);
  ExpectLifeOfAProperty<double>(0.5, 0.25);
  ExpectLifeOfAProperty<SDateTime>(SDateTime(), kNoon);
}

TEST_F(PropBagAccess, LivePropertyKeepsItsKind) {
  const CapturedLog log;
  top.SetPropDouble(kA, 1.5);
  EXPECT_FALSE(top.SetProperty(kA, 2));
  EXPECT_TRUE(log.Asserted("LongHolder expected!"));
  EXPECT_FALSE(top.SetProperty(kA, u"2"));
  EXPECT_FALSE(top.AddProperty(kA, kNoon, 0));
  EXPECT_FALSE(top.SetProperty(kA, kNoon));
  EXPECT_FALSE(top.AddPropertyBag(kA));
  EXPECT_EQ(FlagsOf(top, kA), 0);

  int number = 9, flags = 0;
  bool truth = true;
  // A getter of the wrong type fails, but the output differs: the int keeps its 9, while the bool
  // is reset to false.
  EXPECT_FALSE(top.GetProperty(kA, number, flags) || top.GetProperty(kA, truth, flags));
  EXPECT_EQ(number, 9);
  EXPECT_FALSE(truth);
}

TEST_F(PropBagAccess, AdditionReplacesADeletedPropertyUnlessItIsReadOnlyOrFails) {
  const CapturedLog log;
  // Makes kA a bag, so the text added after its removal has to replace a cell of another kind.
  ViewOf(top, kA)->SetProperty(kB, 1);
  top.RemoveProperty(kA);
  EXPECT_TRUE(top.AddProperty(kA, u"plain", 0));
  EXPECT_TRUE(top.isStringProp(kA));
  top.RemoveProperty(kA);
  EXPECT_TRUE(top.AddProperty(kA, 4, 0));
  EXPECT_EQ(FlagsOf(top, kA), kDirtyBit);
  EXPECT_THAT(log.Assertions(), testing::IsEmpty());

  top.RemoveProperty(kA);
  // An empty variant cannot be added, and the failed call must leave the removed cell with its old
  // flags.
  EXPECT_FALSE(top.AddProperty(kA, ScopedVariant(), 0, true));
  EXPECT_EQ(FlagsOf(top, kA), kDirtyBit | kDeleteBit);
  // Passing the delete bit does not create a deleted property, and the final false keeps the dirty
  // mark off, hence flags of 0.
  EXPECT_TRUE(top.AddProperty(kA, TextVariant(u"x"), kDeleteBit, false));
  EXPECT_EQ(FlagsOf(top, kA), 0);

  top.AddProperty(kB, 1, kReadOnlyBit);
  EXPECT_TRUE(top.RemoveProperty(kB));
  EXPECT_FALSE(top.AddProperty(kB, 2, 0));
  EXPECT_EQ(TextAt(top, kB), u"1");
}

TEST_F(PropBagAccess, VariantTakesTheStoredTypeAndIsShownToTheDerivedClass) {
  struct Watching : CPropWireObject {
    // Reads bstrVal without looking at vt, so the variants given to this bag must hold strings.
    void SetSpecialProperties(int, const VARIANT& value) override { seen.push_back(value.bstrVal); }
    std::vector<SWCharString> seen;
  } bag;
  bag.SetPropLong(kA, 7);
  EXPECT_TRUE(bag.SetProperty(kA, TextVariant(u"7")));
  EXPECT_EQ(FlagsOf(bag, kA), 0);
  // The hook sees "seven" although the conversion to a long fails, whereas the "7" equal to the
  // stored value is not reported.
  EXPECT_FALSE(bag.SetProperty(kA, TextVariant(u"seven")));
  EXPECT_TRUE(bag.SetProperty(kA, TextVariant(u"8")));
  EXPECT_TRUE(bag.isLongProp(kA));
  EXPECT_EQ(TextAt(bag, kA), u"8");

  EXPECT_TRUE(bag.SetProperty(u"ZQ_NAME", TextVariant(u"a")));
  EXPECT_TRUE(bag.SetProperty(u"zq_name", TextVariant(u"A")));
  const TextVariant special(u"copied");
  top.SetProperty(kC, 1);
  // kB is absent from the source, so nothing is copied or reported. For kC the hook gets the
  // override text and not the stored 1.
  EXPECT_FALSE(bag.CopyProperty(kB, owner, &special));
  EXPECT_TRUE(bag.CopyProperty(kC, owner, &special));
  EXPECT_THAT(bag.seen, ElementsAre(u"seven", u"8", u"a", u"A", u"copied"));
}

TEST_F(PropBagAccess, VariantDatesOfAViewAreInTheZoneOfItsParent) {
  CPropWireObject bag(*STimeZone::FromName(u"Asia/Tokyo"), kV3);
  const auto view = ViewOf(bag, kA);
  view->SetProperty(kB, kNoon);
  ScopedVariant date;
  int flags = 0;
  ASSERT_TRUE(view->GetProperty(kB, date, flags));
  // Tokyo is nine hours ahead of UTC, so 12:00 becomes 21:00, a day fraction of 0.875. Binary
  // floating point holds that exactly, which allows the exact comparison.
  EXPECT_EQ(date.date - std::floor(date.date), 21.0 / 24);

  SDateTime moment;
  EXPECT_TRUE(view->SetProperty(kC, date) && view->GetProperty(kC, moment, flags));
  EXPECT_TRUE(moment == kNoon);
}

TEST_F(PropBagAccess, OnlyVariantsAndFlagsOfAbsentPropertiesComeFromTheMappedBag) {
  const auto mapped = MakeRef<CPropWireObject>();
  mapped->SetPropLong(kA, 1, kHiddenBit);
  mapped->SetPropLong(kB, 2);
  top.SetMappedProperties(mapped);
  // The mark hides the mapped bag's kB, although this bag never held a value for it.
  top.MarkPropDeleted(kB);

  ScopedVariant value;
  int number = 0, flags = 0;
  EXPECT_TRUE(top.GetPropertyFlags(kA, flags));
  EXPECT_EQ(flags, kHiddenBit);
  EXPECT_TRUE(top.GetProperty(kA, value, flags));
  EXPECT_EQ(value.lVal, 1);
  EXPECT_FALSE(top.GetProperty(kA, number, flags));
  EXPECT_FALSE(top.GetProperty(kB, value, flags) || top.GetPropertyFlags(kB, flags));

  EXPECT_EQ(CPropWireObject(top).GetMappedProperties(), mapped);
  EXPECT_FALSE(CPropWireObject(&top, kV3).GetMappedProperties());
}

TEST_F(PropBagAccess, RenameLeavesAMarkerAndRefusesToLandOnOne) {
  top.SetPropLong(u"1", 1, kHiddenBit);
  top.SetPropString(u"2", u"replaced");
  EXPECT_FALSE(top.RenameProperty(u"3", u"2"));
  EXPECT_TRUE(top.RenameProperty(u"1", u"2"));
  // "1" is now a deleted marker, and a rename onto a marker is refused, whereas the live "2" could
  // be replaced.
  EXPECT_FALSE(top.RenameProperty(u"2", u"1"));
  EXPECT_TRUE(top.RenameProperty(u"2", u"2"));
  EXPECT_EQ(FlagsOf(top, Numbered(1)), kHiddenBit | kDirtyBit | kDeleteBit);
  EXPECT_EQ(FlagsOf(top, Numbered(2)), kHiddenBit | kDirtyBit);
  EXPECT_EQ(TextAt(top, Numbered(2)), u"1");
}

TEST_F(PropBagAccess, ListingsSplitTheLivePropertiesByTheHiddenFlag) {
  using Element = CPropWireObject::PropertyArrayElement;
  top.SetPropLong(u"ZQ_NAME", 1);
  top.SetPropLong(u"ZQ_ID", 1);
  top.SetPropLong(u"ZQ_FILE3", 1, kHiddenBit);
  // Hidden and deleted together: it must appear in neither listing.
  top.SetPropLong(kA, 1, kHiddenBit | kDeleteBit);
  top.MarkPropDeleted(kB);

  ZQArray<Element> array;
  top.GetPropertyArray(array);
  EXPECT_THAT(array, ElementsAre(testing::Field(&Element::m_propId, PropId::ZQ_ID),
                                 testing::Field(&Element::m_propId, PropId::ZQ_NAME)));
  // Reuses the filled array, so a size of 1 also shows that the call replaces the old contents.
  top.GetHiddenPropertyArray(array);
  ASSERT_EQ(array.size(), 1u);
  EXPECT_TRUE(array[0].m_name == u"ZQ_FILE3");
}

std::vector<SWCharString> MembersOf(const CPropWireObject& bag) {
  std::vector<SWCharString> members;
  SWCharString text;
  // Stops at the first number that cannot be read, so a gap cuts the list short.
  for (int index = 1, flags = 0; bag.GetMember(index, text, flags); ++index)
    members.push_back(text);
  return members;
}

TEST_F(PropBagMembers, LieBetweenOneAndTheCount) {
  const CapturedLog log;
  EXPECT_FALSE(top.AddMember(1) || top.AddMemberBag() || top.RemoveMember(1));
  // "0" and "4" lie just outside the three members added below, so access by those numbers must
  // fail on range and not on absence.
  top.SetPropLong(u"0", 0);
  top.SetPropLong(u"4", 4);
  top.SetMemberCount(0);
  EXPECT_TRUE(top.AddMember(u"a") && top.AddMember(2) && top.AddMember(TextVariant(u"c")));
  EXPECT_FALSE(top.AddMember(u"its name is taken"));
  EXPECT_FALSE(top.SetMember(0, 1) || top.SetMember(4, 1));

  EXPECT_TRUE(top.SetMember(1, 1) && top.SetMember(2, u"b"));
  EXPECT_FALSE(top.SetMember(3, ScopedVariant()));
  EXPECT_THAT(MembersOf(top), ElementsAre(u"1", u"b", u"c"));
  EXPECT_EQ(TextAt(top, PropId::ZQ_TOTAL), u"3");

  // One more member would push the count past the int range, so the addition is refused.
  top.SetMemberCount(INT32_MAX);
  EXPECT_FALSE(top.AddMember(1));
}

TEST_F(PropBagMembers, RemovalClosesTheGap) {
  const auto view = ViewOf(top, kA);
  for (CPropWireObject* bag : {&top, view.Get()}) {
    bag->SetMemberCount(0);
    for (int number = 1; number <= 4; ++number) bag->AddMember(number);
    bag->CleanupDirtyProperties();
    EXPECT_TRUE(bag->RemoveMember(2));
    EXPECT_THAT(MembersOf(*bag), ElementsAre(u"1", u"3", u"4"));
    EXPECT_EQ(FlagsOf(*bag, Numbered(1)), 0);
    EXPECT_EQ(FlagsOf(*bag, Numbered(3)), kDirtyBit);
    // The root bag keeps a deleted marker at the vacated last number, while a view drops the cell
    // entirely, which FlagsOf reports as -1.
    EXPECT_EQ(FlagsOf(*bag, Numbered(4)), bag == &top ? kDirtyBit | kDeleteBit : -1);
  }
}

TEST_F(PropBagMembers, RemovalGoesByWhatIsThereWhateverAPeersCountSays) {
  // The prefixes end in digits or are empty to make names ambiguous: under "Row1", member 2 is
  // "Row12".
  for (const SWCharString prefix : {u"", u"0", u"ZQ_FILE", u"Row1"}) {
    CPropWireObject bag;
    bag.SetMemberManagedProperties(kA, prefix);
    bag.SetMemberCount(INT32_MAX);
    for (const int number : {1, 2, 12, INT32_MAX})
      bag.SetPropLong(bag.GetMemberProp(number), number);
    bag.SetPropLong(u"Other2", 5);

    ASSERT_TRUE(bag.RemoveMember(1));
    // Existing members each move down by one and gaps survive: 12 lands on 11. The huge count must
    // not be used as the number of steps.
    for (const int number : {2, 12, INT32_MAX}) {
      int value = 0, flags = 0;
      EXPECT_TRUE(bag.GetMember(number - 1, value, flags));
      EXPECT_EQ(value, number);
    }
    EXPECT_EQ(FlagsOf(bag, CWireObject::LookupProperty(u"Other2")), 0);
  }
}

TEST_F(PropBagMembers, ViewsMoveDownAndANewMemberBagIsEmpty) {
  CPropWireObject::Ptr first, second, added;
  top.SetMemberCount(0);
  ASSERT_TRUE(top.AddMemberBag() && top.AddMemberBag());
  ASSERT_TRUE(top.GetMemberBag(1, first) && top.GetMemberBag(2, second));
  second->SetProperty(kA, 1);
  EXPECT_TRUE(top.RemoveMember(1));
  EXPECT_FALSE(first->getParent());

  top.CleanupDirtyProperties();
  second->SetProperty(kA, 2);
  EXPECT_EQ(TextAt(top.GetPropBag(u"1"), kA), u"2");
  // The vacated "2" is a separate deleted bag that still holds the 1 from before the move, so
  // writing 2 through the moved view does not reach it.
  EXPECT_EQ(TextAt(top.GetPropBag(u"2"), kA), u"1");
  EXPECT_EQ(FlagsOf(top, Numbered(1)), kBagBit | kDirtyBit);
  EXPECT_EQ(FlagsOf(top, Numbered(2)), kBagBit | kDeleteBit);

  ASSERT_TRUE(top.AddMemberBag() && top.GetMemberBag(2, added));
  // The new member takes over the deleted "2" but must not inherit its old content.
  EXPECT_EQ(added->GetCount(), 0u);

  const CapturedLog log;
  // A failed set leaves the bag and its view attached; only the successful one below replaces the
  // bag and detaches the view.
  EXPECT_FALSE(top.SetMember(1, ScopedVariant()));
  EXPECT_EQ(ViewOf(top, Numbered(1)), second);
  EXPECT_TRUE(top.SetMember(1, 5));
  EXPECT_FALSE(second->getParent());
}

TEST_F(PropBagMembers, CountIsMadeOrReadFromText) {
  const CapturedLog log;
  top.SetPropString(kA, u"7", kHiddenBit);
  top.SetPropString(kB, u"x");
  int count = -1;
  EXPECT_TRUE(top.SetMemberManagedProperties(kA, u"") && top.GetMemberCount(count));
  EXPECT_EQ(count, 7);
  // Using the text "7" as a count neither marks the property dirty nor drops its hidden flag.
  EXPECT_EQ(FlagsOf(top, kA), kHiddenBit);
  EXPECT_FALSE(top.SetMemberManagedProperties(kB, u""));
  EXPECT_EQ(TextAt(top, kB), u"x");

  // kC does not exist yet, so the count is created here and the first member becomes "ZQ_FILE1".
  EXPECT_TRUE(top.SetMemberManagedProperties(kC, u"ZQ_FILE") && top.AddMember(9));
  EXPECT_TRUE(top.isLongProp(u"ZQ_FILE1"));
  EXPECT_THAT(MembersOf(CPropWireObject(&top, kV2)), ElementsAre(u"9"));
}

}  // namespace
}  // namespace Veklibhelper500
