/*
 * Checks that a CPropWireObject hands out live views of its nested bags: a view writes through to
 * the tree it came from and loses its parent once its property is replaced or removed. A write
 * through a view marks the path up to the top as dirty, the delta text follows those marks, and
 * CleanupDirtyProperties gives the next step a clean start. So the tests edit through a view and
 * then look from the top, at text, flags or a new view. The last two run threads against one tree
 * and join them before the final checks.
 */
#include <barrier>
#include <functional>
#include <thread>
#include <vector>

#include "prop_bag_fixture.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;
using Ptr = CPropWireObject::Ptr;

using PropBagView = PropBagTest;

struct Edit {
  const char* name;
  std::function<void()> apply;
};

// Goes through the text into a plain bag and drops the dirty flags, because Describe prints flags
// and a replica need not carry the same marks as its source.
std::string ValuesOf(const CWireObject& bag) {
  CWireObject live;
  live.Set(CWireObject(bag.MakeURLA()), CWireObject::ePropDelete, true);
  live.ClearFlags(kDirtyBit);
  return Describe(live);
}

TEST_F(PropBagView, ShowsTheNestedBagOfEveryTextVersion) {
  for (const auto version : {kV1, kV2, kV3}) {
    const CWireObject sample(SampleBag(), version);
    CPropWireObject bag(nullptr, 0, STimeZone::TZ_UTC(), sample.MakeURLW(), version);
    Ptr view, again;
    EXPECT_EQ(bag.GetPropertyBag(u"Nowhere", view), CPropWireObject::ePropertyNotFound);
    EXPECT_EQ(bag.GetPropertyBag(u"ZQ_KIND", view), CPropWireObject::eNotAPropertyBag);
    EXPECT_FALSE(bag.IsPropertyBagCreated(u"Inner", view));

    ASSERT_EQ(bag.GetPropertyBag(u"Inner", view), CPropWireObject::eNoError);
    EXPECT_TRUE(bag.IsPropertyBagCreated(u"Inner", again));
    EXPECT_EQ(again, view);
    EXPECT_EQ(view->getParent().Get(), &bag);
    EXPECT_EQ(view->GetUrlVersion(), version);
    // SampleBag() is three levels deep, so its Inner must equal SampleBag(2).
    EXPECT_EQ(Describe(*view), Describe(SampleBag(2)));
    EXPECT_EQ(CWireObject(bag).MakeURLA(), bag.MakeURLA());
  }
}

TEST_F(PropBagView, EditsReachAReplicaAsDeltas) {
  const CapturedLog log;
  top.SetProperty(kC, u"untouched");
  const Ptr outer = ViewOf(top, Numbered(1)), inner = ViewOf(*outer, kB);
  // Taken before the marks are cleared, so both sides start with the same content, kC included,
  // and no later delta has a reason to carry kC.
  CWireObject replica(top.MakeURLA());
  top.CleanupDirtyProperties();

  // The edits share one tree and build on each other, so their order counts. The rename moves the
  // outer bag from 1 to 2, and the last edit still writes through the inner view taken before it.
  const Edit edits[] = {
      {"add deep down", [&] { inner->SetProperty(kA, 1); }},
      {"change deep down", [&] { inner->SetProperty(kA, TextVariant(u"2")); }},
      {"add a bag", [&] { ViewOf(*inner, kC)->SetProperty(kA, true); }},
      {"add on top", [&] { top.SetProperty(kA, 0.5); }},
      {"remove", [&] { top.RemoveProperty(kA); }},
      {"restore", [&] { top.SetProperty(kA, 0.5); }},
      {"rename", [&] { top.RenameProperty(u"1", u"2"); }},
      {"change after the rename", [&] { inner->SetProperty(kA, 3); }},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    edit.apply();
    const CWireObject delta(top.MakeURLADelta());
    EXPECT_FALSE(delta.isExistingPropName(kC));
    // Guards against an edit that changes nothing, for which the comparison after ApplyDelta would
    // prove nothing.
    EXPECT_NE(ValuesOf(replica), ValuesOf(top));
    CWireObject::ApplyDelta(replica, delta, {});
    EXPECT_EQ(ValuesOf(replica), ValuesOf(top));
    top.CleanupDirtyProperties();
    EXPECT_EQ(top.MakeURLADelta(), "");
  }
  EXPECT_THAT(log.Assertions(), testing::IsEmpty());
}

TEST_F(PropBagView, CopiesAndTheOriginalGoTheirOwnWays) {
  const Ptr inner = ViewOf(*ViewOf(top, kA), kB);
  inner->SetProperty(kC, 1);
  const std::string before = Describe(top);

  const CWireObject plain(top);
  CPropWireObject copy(top), other;
  other.CopyProperty(kA, owner, nullptr);
  CWireObject appended;
  ZQSet<int> added;
  appended.AppendWithoutOverwrite(top, added);

  // Holding the cell makes the next mark clone it.
  const TypeHolder::ConstPtr held = CellOf(top, kA);
  // The first write meets the cell still shared with `held`; the second shows that the view has
  // followed the clone. The top ends at 3 while the four copies stay at 1.
  inner->SetProperty(kC, 2);
  inner->SetProperty(kC, 3);
  for (const CWireObject* bag : std::vector<const CWireObject*>{&plain, &copy, &other, &appended}) {
    EXPECT_EQ(Describe(*bag), before);
  }

  ViewOf(*ViewOf(copy, kA), kB)->SetProperty(kC, 4);
  copy.RemoveChildReferences();
  EXPECT_EQ(TextAt(top.GetPropBag(kA).GetPropBag(kB), kC), u"3");
  EXPECT_EQ(ViewOf(*ViewOf(top, kA), kB), inner);
}

TEST_F(PropBagView, IsNotHandedOutOnceItsPropertyWasReplaced) {
  const auto source = MakeRef<CWireObject>();
  const int id = Numbered(1);
  source->SetPropBag(id).SetPropLong(kC, 9);
  const SWCharString text = TextAt(*source, id);

  // Each edit puts a bag with kC = 9 under `id`, the rename by moving 2 onto the occupied 1. A new
  // view must show the 9, and the old one, made on an empty bag, must have no parent left to write
  // to.
  const Edit edits[] = {
      {"SetProperty", [&] { top.SetProperty(id, text); }},
      {"SetProperty by VARIANT", [&] { top.SetProperty(id, TextVariant(text.c_str())); }},
      {"AddProperty", [&] { top.RemoveProperty(id) && top.AddProperty(id, text, kBagBit); }},
      {"CopyProperty", [&] { top.CopyProperty(id, source, nullptr); }},
      {"RenameProperty",
       [&] { top.AddProperty(Numbered(2), text, kBagBit) && top.RenameProperty(u"2", u"1"); }},
      {"Set", [&] { top.Set(*source); }},
      {"Set from text", [&] { top.Set(source->MakeURLA()); }},
      {"SetPropW", [&] { top.SetPropW(id, MakeRef<WireObjectHolder>(source->GetPropBag(id))); }},
      {"RemovePropW", [&] { top.RemovePropW(id) && top.SetPropString(id, text, kBagBit); }},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    top.RemoveAll();
    const Ptr old = ViewOf(top, id);
    edit.apply();
    EXPECT_EQ(TextAt(*ViewOf(top, id), kC), u"9");
    EXPECT_FALSE(old->getParent());
  }
}

TEST_F(PropBagView, RemovalInsideLeavesNoMarkerAndRemoveAllNoMark) {
  const Ptr outer = ViewOf(top, kA), inner = ViewOf(*outer, kB);
  top.CleanupDirtyProperties();
  EXPECT_TRUE(outer->RemoveProperty(kB));
  EXPECT_EQ(outer->GetCount(), 0u);
  EXPECT_EQ(FlagsOf(top, kA), kBagBit | kDirtyBit);

  outer->SetProperty(kC, 1);
  top.CleanupDirtyProperties();
  // The removal above detached `inner`, so this write must not mark kA. Nor must RemoveAll, which
  // empties `outer` but leaves it attached.
  inner->SetProperty(kC, 1);
  outer->RemoveAll();
  EXPECT_EQ(FlagsOf(top, kA), kBagBit);
  EXPECT_EQ(outer->GetCount(), 0u);
  EXPECT_TRUE(outer->getParent());

  Ptr revived;
  top.RemoveProperty(kA);
  // A bag removed at the top can be asked for again and comes back dirty, whereas a name that was
  // never there gives ePropertyNotFound.
  EXPECT_EQ(top.GetPropertyBag(kA, revived), CPropWireObject::eNoError);
  EXPECT_EQ(FlagsOf(top, kA), kBagBit | kDirtyBit);
  EXPECT_TRUE(top.RemoveLocalProperty(kA));
  EXPECT_EQ(top.GetCount(), 0u);
}

TEST_F(PropBagView, FullTextCleansOneLevelInsideDirtyViews) {
  const Ptr dirty = ViewOf(top, kA), deeper = ViewOf(*dirty, kA), clean = ViewOf(top, kB);
  for (const Ptr& view : {dirty, deeper, clean}) view->SetProperty(kC, 1);
  top.CleanupDirtyProperty(kB);

  // The full text drops marks one level down, and just inside dirty bags: kC in kA arrives clean,
  // while kC in kA's own kA and kC in the already cleaned kB keep theirs.
  const CWireObject sent(top.MakeFullURLW());
  EXPECT_EQ(FlagsOf(sent, kA), kBagBit | kDirtyBit);
  EXPECT_EQ(FlagsOf(sent.GetPropBag(kA), kC), 0);
  EXPECT_EQ(FlagsOf(sent.GetPropBag(kA).GetPropBag(kA), kC), kDirtyBit);
  EXPECT_EQ(FlagsOf(sent.GetPropBag(kB), kC), kDirtyBit);
}

TEST_F(PropBagView, EndOfAnOwnerDetachesButAssignmentDoesNot) {
  const Ptr view = ViewOf(top, kA);
  view->SetProperty(kC, 1);
  {
    const CTopLevelPropWireObjectPtr none;
    CTopLevelPropWireObjectPtr reassigned(owner);
    // Assigning over a top-level pointer leaves the views attached, and at the end of this scope
    // neither pointer refers to the tree. The end of `copy` below does detach them.
    reassigned = none;
  }
  EXPECT_TRUE(view->getParent());
  { const CTopLevelPropWireObjectPtr copy(owner); }
  EXPECT_FALSE(view->getParent());
  EXPECT_EQ(view->getParentPropId(), kA);
  EXPECT_NE(ViewOf(top, kA), view);
  EXPECT_EQ(TextAt(*ViewOf(top, kA), kC), u"1");
}

TEST_F(PropBagView, DetachedViewIsNotKeptAliveByItsOwnViews) {
  Ptr detached = ViewOf(top, kA);
  top.RemoveAll();
  const Ptr child = ViewOf(*detached, kB);
  child->RemoveAll();
  detached->CleanupDirtyProperties();
  const Ptr leaf = ViewOf(*child, kC);
  EXPECT_EQ(FlagsOf(*detached, kB), kBagBit | kDirtyBit);

  // Drops the last reference to `detached`. Its end must also unhook `leaf`, whose parent `child`
  // is still held here.
  detached = nullptr;
  EXPECT_FALSE(child->getParent() || leaf->getParent());
}

TEST(PropBagThreads, WritersMeetWalksFromTheTopAndNothingOutlivesTheOwner) {
  constexpr int kWriters = 3, kRounds = 300;
  std::vector<Ptr> leaves[kWriters];
  Ptr watched;
  {
    const CTopLevelPropWireObjectPtr top(MakeRef<CPropWireObject>());
    watched = top;
    // Three writers, one reader and one remover start together. `threads` is declared after the
    // barrier and `top`, so it is destroyed, and its threads joined, before either of them goes.
    std::barrier start(kWriters + 2);
    std::vector<std::jthread> threads;
    const auto repeat = [&](auto step) {
      threads.emplace_back([&, step] {
        start.arrive_and_wait();
        for (int round = 0; round < kRounds; ++round) step(round);
      });
    };

    for (int writer = 0; writer < kWriters; ++writer) {
      repeat([&, writer](int round) {
        // Either step may find that the tree has just been emptied.
        Ptr view = top;
        // Writers 0 and 2 meet in the bag at kA, writer 1 works under kA + 1, and on the second
        // level each has a bag of its own.
        for (const int id : {kA + writer % 2, Numbered(writer)}) {
          view->AddPropertyBag(id);
          if (view->GetPropertyBag(id, view) != CPropWireObject::eNoError) return;
        }
        leaves[writer].push_back(view);
        EXPECT_TRUE(view->SetProperty(kC, round));
        view->RenameProperty(u"#7#", u"#8#");
      });
    }
    repeat([&](int) {
      const SAsciiString text = top->MakeFullURLA();
      EXPECT_TRUE(text.empty() || CWireObject().Set(text));
    });
    repeat([&](int) {
      top->RemoveAll();
      std::this_thread::yield();
    });
  }

  // No cycle is left: only this test holds the top, and no view holds a parent.
  EXPECT_EQ(watched->GetRefCount(), 1);
  for (const std::vector<Ptr>& views : leaves) {
    for (const Ptr& view : views) EXPECT_FALSE(view->getParent());
  }
}

TEST(PropBagThreads, AddedMembersAllGetANumber) {
  CPropWireObject bag;
  bag.SetMemberCount(0);
  const auto add = [&] {
    for (int number = 0; number < 200; ++number) EXPECT_TRUE(bag.AddMember(number));
  };
  { const std::jthread one(add), other(add); }
  // Both threads add the values 0 to 199, so 400 entries need 400 different numbers; the remaining
  // entry is the member count set at the start.
  EXPECT_EQ(bag.GetCount(), 401u);
}

}  // namespace
}  // namespace Veklibhelper500
