#include <gmock/gmock.h>

#include <sstream>

#include "sample_bag.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;

std::string Listing(const CWireObject& bag, int indent = 0, bool truncate = false) {
  std::ostringstream out;
  bag.Dump(out, indent, truncate);
  return out.str();
}

TEST(BagDump, ListsTheTreeWithValuesAndFlags) {
  CWireObject bag(
      "3&1=%C3%A9,08P&2=7,80023&3,08&4=1,08&5={3&6={3&.1=-1,0L},2z&7=1.5,07},?0012"
      "&8=45351.5,47&9=-2147483648,47&?=5,43");
  bag.SetPropW(0x1FFFFFFF, MakeRef<CORBA_AnyHolder>());
  EXPECT_EQ(Listing(bag, 1),
            "\tZQ_DESCRIPTION: \"é\" (encrypted)\n"
            "\tZQ_ID: 7 (dirty) [2]\n"
            "\tZQ_NAME: false ()\n"
            "\tZQ_TABLE: true ()\n"
            "\tZQ_HIDDEN_OBJECT: <PropertyBag> (dirty) [1]\n"
            "\t\tZQ_FLAGS: <PropertyBag> ()\n"
            "\t\t\t1: -1 (longlong)\n"
            "\t\tZQ_OBTYPE: 1.5 (double)\n"
            "\tZQ_SYSTEM_OBJECT:  2024/02/29 12:00:00 UTC ()\n"
            "\tZQ_OBJECT_IS_CONTAINER:  ()\n"
            "\tZQ_RUID: 5 ()\n"
            "\t#536870911#:  ()\n");
}

TEST(BagDump, CutsLongValuesWhenAsked) {
  const std::string kept(1024, 'x');
  CWireObject bag;
  bag.SetPropString(3, ToSWCharString(kept));
  EXPECT_EQ(Listing(bag, 0, true), "ZQ_NAME: \"" + kept + "\" ()\n");
  bag.SetPropString(3, ToSWCharString(kept + 'y'));
  EXPECT_EQ(Listing(bag, 0, true), "ZQ_NAME: \"" + kept + "<TRUNCATED>\" ()\n");
  EXPECT_EQ(Listing(bag), "ZQ_NAME: \"" + kept + "y\" ()\n");

  // A cut through a surrogate pair costs that character, not the value.
  bag.SetPropString(3, ToSWCharString(kept.substr(1) + "\U0001F600"));
  EXPECT_THAT(Listing(bag, 0, true), testing::HasSubstr("x\uFFFD<TRUNCATED>"));
}

TEST(BagDump, NamesEveryFlag) {
  std::ostringstream out;
  out << PrintPair{0xFFFFFFC0, CORBA_tk_longlong};
  EXPECT_EQ(out.str(),
            " (read-only multilingual dirty delete no-copy hidden encrypted binary id-list "
            "was-deleted no-copy-but-commit array-key)");
}

}  // namespace
}  // namespace Veklibhelper500
