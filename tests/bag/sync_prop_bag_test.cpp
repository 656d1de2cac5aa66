/*
 * Checks that CSyncPropBag keeps values under case-sensitive names, gives them back just in the
 * type they were stored in, and can be used from two threads at once.
 */
#include "veklibhelper/sync_prop_bag.h"

#include <gmock/gmock.h>

#include <memory>
#include <thread>
#include <vector>

#include "support/printers.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;

// GetNames hands over a sequence that the caller must free, so the names are copied out before it
// goes.
std::vector<SWCharString> NamesOf(const CSyncPropBag& bag) {
  const std::unique_ptr<OBWStrSeq> sequence(bag.GetNames());
  std::vector<SWCharString> names;
  for (const auto& name : *sequence) names.emplace_back(name.view());
  return names;
}

TEST(SyncPropBag, GivesAValueOnlyByItsExactNameAndType) {
  CSyncPropBag bag;
  CORBA_Object* object = nullptr;
  // A missing name still yields something to extract from, a null object, and asking for it does
  // not create the name.
  EXPECT_TRUE(bag.GetAt(u"a") >>= object);
  EXPECT_EQ(object, nullptr);
  EXPECT_THAT(NamesOf(bag), testing::IsEmpty());

  bag.SetShortAt(u"a", 1);
  bag.SetLongAt(u"A", 2);
  EXPECT_EQ(bag.GetShortAt(u"a"), 1);
  EXPECT_EQ(bag.GetLongAt(u"A"), 2);
  EXPECT_EQ(bag.GetLongAt(u"a"), 0);
  EXPECT_EQ(bag.GetShortAt(u"A"), 0);
  EXPECT_EQ(bag.GetStringAt(u"A"), u"");

  bag.SetStringAt(u"a", u"text");
  bag.SetAt(u"b", bag.GetAt(u"a"));
  EXPECT_EQ(bag.GetStringAt(u"b"), u"text");
  EXPECT_THAT(NamesOf(bag), testing::UnorderedElementsAre(u"a", u"A", u"b"));
}

TEST(SyncPropBag, ServesSeveralThreads) {
  CSyncPropBag bag;
  const auto work = [&](SWCharString name) {
    for (int round = 0; round < 100; ++round) {
      bag.SetStringAt(u"shared", name);
      EXPECT_THAT(bag.GetStringAt(u"shared"), testing::AnyOf(u"x", u"y"));
      bag.SetLongAt(SWCharString(name) << round, round);
      // After round r a thread has added r + 1 names of its own, so the count exceeds r whatever
      // the other thread does.
      EXPECT_GT(NamesOf(bag).size(), static_cast<std::size_t>(round));
    }
  };
  { const std::jthread one(work, u"x"), other(work, u"y"); }
  // x0 to x99, y0 to y99 and "shared" make 201.
  EXPECT_EQ(NamesOf(bag).size(), 201u);
}

}  // namespace
}  // namespace Veklibhelper500
