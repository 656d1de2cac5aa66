/*
 * Tests the cells that hold a nested bag, which keep its text undecoded until the bag is used. The
 * cases follow such text as it is written back untouched, decoded on first use or at once when its
 * version differs, or refused when it cannot stand between braces. The rest cover assignment from
 * within, reported sizes, and threads whose copies share one undecoded text.
 */
#include <gmock/gmock.h>

#include <barrier>
#include <thread>
#include <vector>

#include "sample_bag.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;

TEST(NestedBag, TextGoesOutAsItCameUntilTheBagIsUsed) {
  const CWireObject bag("3&5={3&3=a,0P&2=0,03},2z");
  SAsciiString text;
  EXPECT_TRUE(bag.GetPropURLString(5, text));
  EXPECT_EQ(text, "3&3=a,0P&2=0,03");
  EXPECT_EQ(bag.MakeURLA(), "3&5={3&3=a,0P&2=0,03},2z");
  EXPECT_TRUE(HolderOf(bag, 5).isString());

  const auto undecoded = MakeRef<WireObjectHolder>(HolderOf(bag, 5));
  EXPECT_EQ(undecoded->compare(&HolderOf(bag, 5)), 0);
  // Even this read of a const bag decodes the cell, and from then on the text is written afresh:
  // ids in order, and the zero of "2=0" left out.
  EXPECT_EQ(bag.GetPropBag(5).GetCount(), 2u);
  EXPECT_EQ(bag.MakeURLA(), "3&5={3&2,03&3=a,0P},2z");
  EXPECT_EQ(undecoded->compare(&HolderOf(bag, 5)), 1);
}

TEST(NestedBag, TextOfAnotherVersionIsDecodedAtOnce) {
  const char* const texts[] = {"wireob01://ZQ_ID=7,0,3", "2:ZQ_ID=7,03", "3&2=7,03"};
  for (const auto version : {kV1, kV2, kV3}) {
    for (const char* text : texts) {
      const TypeHolder::Ptr cell = TypeHolder::CreateTypeHolder(text, version);
      const auto& holder = dynamic_cast<const WireObjectHolder&>(*cell);
      // Compares pointers, which works because `text` is copied from this same array; the versions
      // count from 1.
      EXPECT_EQ(holder.isString(), text == texts[version - 1]);
      SAsciiString written;
      holder.ToString(written);
      EXPECT_EQ(written, texts[version - 1]);

      const auto clone = TypeHolder::CreateTypeHolder(*cell, TypeHolder::eUrlVersionNone);
      EXPECT_EQ(dynamic_cast<WireObjectHolder&>(*clone).getVersion(), version == kV1 ? kV1 : kV3);
    }
  }
}

// Text that would break out of its braces never gets into a cell; text that its reader reads whole
// but which cannot stand between braces as it is, is written decoded.
TEST(NestedBag, StoredTextCannotBreakOutOfItsBraces) {
  // The first text has as many opening as closing braces, but closes before it opens. Refused
  // texts leave the new bag without property 5.
  const std::pair<const char*, const char*> cases[] = {
      {"3&2=1,03},2z&3=injected,0P&4={", ""},
      {"3&2=1,03&4={", ""},
      {"3 balanced {junk}", ""},
      {"}", "3&5={},2z"},
      {"3&3=$,0P", "3&5={3&3=%24,0P},2z"},
  };
  const CapturedLog log;
  for (const auto& [text, written] : cases) {
    CWireObject bag;
    bag.SetPropW(5, TypeHolder::CreateTypeHolder(text, kV3));
    EXPECT_EQ(bag.MakeURLA(), written);
  }
}

TEST(NestedBag, CanBeAssignedFromACellInsideItself) {
  CWireObject bag("3&5={3&6={3&2=7,03},?z},2z");
  const TypeHolder& inner = HolderOf(bag.GetPropBag(5), 6);
  // The argument lies inside the cell that is being replaced, so its content must be taken over
  // before the old cell goes.
  EXPECT_TRUE(bag.SetPropWireProp(5, inner));
  EXPECT_EQ(bag.MakeURLA(), "3&5={3&2=7,03},?z");
}

TEST(NestedBag, SizeFollowsWhatItHolds) {
  EXPECT_EQ(MakeRef<WireObjectHolder>()->getSize(), 52u);
  const auto holder = MakeRef<WireObjectHolder>(SAsciiString("3&2=7,03"));
  EXPECT_EQ(holder->getSize(), 52u + 32);
  // Decoding swaps the text's share of the size for the bag's: 84 becomes 192.
  holder->value();
  EXPECT_EQ(holder->getSize(), 52u + 104 + 36);
}

TEST(NestedBag, ThreadsCopyReadAndWriteBagsThatShareUndecodedText) {
  constexpr int kThreads = 4, kRounds = 60;
  const SAsciiString text = SampleBag().MakeURLA();
  const std::string description = Describe(SampleBag());

  CWireObject shared;
  // Runs on one thread while the others wait, so each round starts with undecoded text. A
  // barrier's completion function has to be noexcept.
  std::barrier nextRound(kThreads, [&]() noexcept { shared = CWireObject(text); });
  const auto work = [&](int thread) {
    for (int round = 0; round < kRounds; ++round) {
      nextRound.arrive_and_wait();
      CWireObject copy(shared);
      // In each round the four threads do four different things; in round 1, thread 3 gets case 0.
      switch ((thread + round) % kThreads) {
        case 0:
          EXPECT_EQ(Describe(copy), description);
          break;
        case 1:
          EXPECT_TRUE(!copy.TestEncryptedFlag() && copy.GetTotalSize() > 0);
          break;
        case 2:
          EXPECT_EQ(Describe(CWireObject(copy, kV2)), description);
          break;
        default:
          CWireObject& inner = copy.SetPropBag(u"Inner").SetPropBag(u"Inner");
          EXPECT_TRUE(inner.isLongProp(2) && inner.SetPropString(3, u"mine"));
      }
      // Holds even after another thread has decoded the shared cells, because the text was written
      // by a bag and decoding does not reorder it.
      EXPECT_EQ(shared.MakeURLA(), text);
    }
  };
  // Declared last, so the threads are joined before the barrier and the bag that they refer to are
  // destroyed.
  std::vector<std::jthread> threads;
  for (int thread = 0; thread < kThreads; ++thread) threads.emplace_back(work, thread);
}

}  // namespace
}  // namespace Veklibhelper500
