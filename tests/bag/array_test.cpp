// In the texts below "U" is the key of ZQ_TOTAL, and ".1" that of the first element.

#include <gmock/gmock.h>

#include "sample_bag.h"
#include "veklibhelper/wireob_array.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;

TEST(BagArray, GrowsOneElementAtATime) {
  CWireObject bag;
  CWireObject_Array array(bag);
  EXPECT_TRUE(array.Remove(1));
  EXPECT_EQ(bag.GetCount(), 0u);

  const CapturedLog log;
  EXPECT_TRUE(array.Append(u"a") && array.Append(7) && array.SetAt(3, u"c") && array.SetAt(2, 8));
  EXPECT_FALSE(array.SetAt(5, 9) || array.SetAt(1, 9));
  EXPECT_EQ(array.GetCount(), 3);
  EXPECT_EQ(bag.MakeURLA(), "3&U=3,03&.1=a,0P&.2=8,03&.3=c,0P&.5=9,03");

  const CWireObject_Array_const view(bag);
  SWCharString text;
  int number = 0;
  EXPECT_TRUE(view.GetAt(2, text) && view.GetAt(2, number));
  EXPECT_FALSE(view.GetAt(4, text) || view.GetAt(1, number) || view.GetAt(0, number));
  EXPECT_EQ(std::tuple(view.GetCount(), text, number), std::tuple(3, u"8", 8));

  EXPECT_FALSE(log.Asserted("index > 0"));
  EXPECT_FALSE(array.GetAt(0, number));
  EXPECT_TRUE(log.Asserted("index > 0"));
}

TEST(BagArray, APeersCountCanBeAnything) {
  CWireObject negative("3&U=-1,03"),
      huge("3&U=2147483647,03&.7=1,03&_2000000000=2,03&_02000000000,03");
  EXPECT_THROW(CWireObject_Array{negative}, CWireObject_Array::Error_NotAnArray);
  EXPECT_THROW(CWireObject_Array_const{negative}, CWireObject_Array_const::Error_NotAnArray);

  CWireObject_Array array(huge);
  EXPECT_FALSE(array.Append(3));
  EXPECT_TRUE(array.Remove(1));
  EXPECT_EQ(huge.MakeURLA(), "3&U=1,03&.1=2,03&_02000000000,03");
}

TEST(BagArray, RemoveTakesOnlyMatchesAndClosesUp) {
  const auto byText = +[](CWireObject_Array& array) { return array.Remove(u"b"); };
  const auto byNumber = +[](CWireObject_Array& array) { return array.Remove(7); };
  const struct {
    bool (*remove)(CWireObject_Array&);
    const char *before, *after;  // No `after` where it is refused.
  } cases[] = {
      {byText, "3&U=4,03&.1=a,0P&.2=B,0P&.3=b,0P&.4=c,0P", "3&U=2,03&.1=a,0P&.2=c,0P"},
      {byText, "3&U=3,03&.1=b,0P&.2=5,83&.3={},2z", "3&U=2,03&.1=5,83&.2={},2z"},
      {byNumber, "3&U=4,03&.1=7,03&.2=7,0P&.3=7,02&.4=7,03", "3&U=2,03&.1=7,0P&.2=7,02"},
      {byNumber, "3&U=5,03&.2=1,03&.4=7,03&.6=7,03", "3&U=1,03&.1=1,03&.6=7,03"},
      {byNumber, "3&U=3,03&.1=7,03&.2=1,U3&.3=2,03", nullptr},
      {byNumber, "3&U=2,U3&.1=7,03&.2=1,03", nullptr},
  };
  for (const auto& [remove, before, after] : cases) {
    SCOPED_TRACE(before);
    const CapturedLog log;
    CWireObject bag(before);
    CWireObject_Array array(bag);
    EXPECT_EQ(remove(array), after != nullptr);
    EXPECT_EQ(bag.MakeURLA(), after ? after : before);
    EXPECT_EQ(array.GetCount(), CWireObject_Array(bag).GetCount());
    EXPECT_EQ(log.Assertions().empty(), after != nullptr);
  }
}

}  // namespace
}  // namespace Veklibhelper500
