#include <gmock/gmock.h>

#include <map>
#include <random>

#include "sample_bag.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;
using testing::ElementsAre;

std::vector<int> IdsOf(CWireObject::PropIterator walk) {
  std::vector<int> ids;
  for (; !walk.IsAtEnd(); ++walk) ids.push_back(walk.GetKey());
  return ids;
}

TEST(PropertyMap, AgreesWithAnOrderedMap) {
  PropertyMap map;
  std::map<int, TypeHolder*> model;
  const auto store = [&](int id) {
    const TypeHolder::Ptr cell = MakeRef<LongHolder>(id);
    map.Store(id, cell);
    model[id] = cell.Get();
  };
  const auto expectSame = [&] {
    ASSERT_EQ(map.size(), model.size());
    EXPECT_TRUE(std::ranges::equal(map, model, [](const auto& entry, const auto& modelled) {
      return entry.id == modelled.first && entry.cell.Get() == modelled.second;
    }));
  };

  for (int step = 0; step < 900; step += 3) store(1000 + step), store(999 - step);
  expectSame();
  std::mt19937 random(1);
  for (const unsigned storesInTen : {8, 0, 5}) {
    for (int step = 0; step < 15000; ++step) {
      const int id = random() % 2000;
      ASSERT_EQ(map.Find(id), model.contains(id) ? model[id] : nullptr);
      if (random() % 10 < storesInTen) {
        store(id);
      } else {
        ASSERT_EQ(map.Erase(id), model.erase(id) == 1);
      }
    }
    expectSame();
  }
}

TEST(Bag, IdsHave29BitsAndMarkersCountAsProperties) {
  CWireObject bag;
  bag.SetPropLong(0x20000005, 1, kDirtyBit);
  bag.MarkPropDeleted(0x40000002);
  bag.MarkPropDeleted(u"ZQ_OBTYPE");
  EXPECT_EQ(bag.MakeURLA(), "3&2,1P&5=1,83&7,1P");
  EXPECT_THAT(IdsOf(bag.GetPropertyIterator()), ElementsAre(2, 5, 7));
  EXPECT_THAT(IdsOf(bag.GetPropertyIteratorNoDeletes()), ElementsAre(5));

  EXPECT_EQ(bag.RemovePropW(0x60000005), 1);
  EXPECT_EQ(bag.RemovePropW(5), 0);
  EXPECT_TRUE(bag.GetPropertyIteratorNoDeletes().IsAtEnd());
  CPropList ids{99};
  bag.GetPropertyIds(ids);
  EXPECT_THAT(ids, ElementsAre(2, 7));
  EXPECT_TRUE(ids.Find(7) && !ids.Find(5));
}

TEST(Bag, ACopySharesCellsUntilOneSideWrites) {
  const CWireObject original("3&2=7,03&5={3&6={3&2=1,03},2z},2z");
  CWireObject copy(original);
  EXPECT_EQ(CellOf(copy, 2), CellOf(original, 2));

  copy.SetPropLong(2, 8);
  const TypeHolder* own = CellOf(copy, 2).Get();
  copy.SetPropLong(2, 9);
  EXPECT_EQ(CellOf(copy, 2).Get(), own);

  original.GetPropBag(5).GetPropBag(6);
  copy.SetPropBag(5).SetPropBag(6).SetPropLong(2, 2);
  EXPECT_EQ(copy.MakeURLA(), "3&2=9,03&5={3&6={3&2=2,03},2z},2z");
  EXPECT_EQ(original.MakeURLA(), "3&2=7,03&5={3&6={3&2=1,03},2z},2z");
}

TEST(Bag, CopiesThroughFilters) {
  const CWireObject source("3&1,03&2,83&3,083&4,883&5,1P");
  CWireObject bag("3&9,03");
  bag.Set(source, CWireObject::ePropDelete, true);
  EXPECT_THAT(IdsOf(bag.GetPropertyIterator()), ElementsAre(1, 2, 3, 4));
  bag.Set(source, CWireObject::ePropDirty, false);
  EXPECT_THAT(IdsOf(bag.GetPropertyIterator()), ElementsAre(2, 4));
  bag.Set(source, kDirtyBit | 0x800000, 0);
  EXPECT_THAT(IdsOf(bag.GetPropertyIterator()), ElementsAre(2, 3, 4));
  bag.Set(source, 0, kDirtyBit);
  EXPECT_THAT(IdsOf(bag.GetPropertyIterator()), ElementsAre(1, 3, 5));
}

TEST(Bag, CopiesFromItselfAndFromABagInsideIt) {
  CWireObject bag("3&2=7,03&5={3&3=abc,0P},Wz");
  bag.Set(bag, CWireObject::ePropReadOnly, false);
  EXPECT_EQ(bag.MakeURLA(), "3&5={3&3=abc,0P},Wz");
  bag = bag.GetPropBag(5);
  EXPECT_EQ(bag.MakeURLA(), "3&3=abc,0P");
}

TEST(Bag, EstimatesItsSize) {
  for (const auto& [count, size] : {std::array{0, 76}, {1, 104}, {3, 160}, {4, 300}, {8, 748}}) {
    CWireObject bag;
    for (int id = 1; id <= count; ++id) bag.SetPropLong(id, 0);
    EXPECT_EQ(bag.GetTotalSize(), size + 36u * count);
  }
}

TEST(Bag, ClearsFlagsThroughTheTreeAndInItsCopies) {
  CWireObject bag("3&2=7,83&5={3&3=a,cP},?z");
  const CWireObject copy(bag);
  bag.ClearFlags(kDirtyBit);
  EXPECT_EQ(copy.MakeURLA(), "3&2=7,03&5={3&3=a,UP},2z");
}

TEST(Bag, FindsTheEncryptedFlagWhereverItLies) {
  const std::pair<const char*, bool> cases[] = {
      {"3&2=7,083", true},
      {"3&2=7,073", false},
      {"3&5={3&2=7,03&6={3&3=x,0A1P},2z},2z", true},
      {"3&5={3&6={},2z&2=1,08},2z", false},
      {"3&3=3%262%3D7%2C083,0P", true},
      {"3&3=3%262%3D7%2C03,0P", false},
      {"3&3=2%3AZQ_ID%3D7%2C083,0P", false},
      {"3&5={3&3=3%263%3D3%25262%253D7%252C083%2C0P,0P},2z", true},
      {"3&5={3&2=7,000003&3=x,08P},2z", false},
      {"3&5={3&6={wireob01://ZQ_ID=7,8388608,3},2z},2z", true},
      {"wireob01://ZQ_DATA=wireob01%3A%2F%2FZQ_ID%3D7%2C8388608%2C3,134217728,27", true},
      {"wireob01://ZQ_DATA=wireob01%3A%2F%2FZQ_ID%3D7%2C589824%2C3,134217728,27", false},
  };
  for (const auto& [text, isEncrypted] : cases) {
    EXPECT_EQ(CWireObject(text, *text == 'w' ? kV1 : kV3).TestEncryptedFlag(), isEncrypted) << text;
  }
}

}  // namespace
}  // namespace Veklibhelper500
