#include <limits>

#include "fixture.h"
#include "veklibhelper/config/array_bag.h"

namespace config_test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr std::int32_t kHugeCount = std::numeric_limits<std::int32_t>::max();

ZQArray<SWCharString> NamesIn(const auto& set) {
  ZQArray<SWCharString> names;
  EXPECT_TRUE(set && set->getParamList(names));
  return names;
}

template <class Param>
std::string TypeOf(const CSmartRefCountPtr<Param>& param) {
  if (!param) return "none";
  return std::string(param->isLong() ? "long" : "") + (param->isDouble() ? "double" : "") +
         (param->isString() ? "string" : "") + (param->isParamSet() ? "set" : "") +
         (param->isUnknownType() ? "unknown" : "");
}

CWireObject Edge(int id, const char16_t* desiredName, const char16_t* actualName) {
  return Bag({{ZQ_ID, id},
              {ZQ_CONFIG, Array({Param(desiredName, 1)})},
              {ZQ_CONFIG_ACTUAL, Array({Param(actualName, 1)})}});
}

using ArrayBag = ConfigTest;

TEST_F(ArrayBag, WalksOnlyTheMembersWithinTheCount) {
  const CWireObject members =
      Bag({{u"0", Bag({})}, {u"2", Bag({})}, {u"3", 7}, {u"10", Bag({})}, {u"ZQ_FILE1", Bag({})}});
  const std::pair<Value, const char*> kCases[] = {
      {-1, ""},   {u"3", ""},  {0, ""},       {1, "-"},
      {3, "-Bv"}, {9, "-Bv-"}, {10, "-Bv-B"}, {kHugeCount, "-Bv-B-"},
  };
  for (const auto& [total, expected] : kCases) {
    const CWireObject array = With(members, ZQ_TOTAL, total);
    std::string seen;
    for (const ArrayMember& member : ArrayMembers(&array)) {
      seen += member.bag ? 'B' : member.exists ? 'v' : '-';
    }
    EXPECT_EQ(seen, expected);
  }
}

TEST_F(ArrayBag, MemberIdsAreTheDictionarysAndEndBeforeDynamicNames) {
  EXPECT_EQ(MemberId(1), CWireObject::LookupProperty(u"1"));
  EXPECT_EQ(MemberId(16777215), CWireObject::LookupProperty(u"16777215"));
  EXPECT_EQ(MemberId(16777216), std::nullopt);
}

TEST_F(ArrayBag, WritingToAFoundMemberLeavesACopyAlone) {
  CWireObject array = Array({5, Bag({{ZQ_ID, 4}}), Bag({{ZQ_ID, 4}})});
  const CWireObject before = array;
  FindWritableBagInArray(array, IndexById(&array), 4)->SetPropLong(ZQ_ORDER, 1);
  EXPECT_EQ(Show(array), Show(Array({5, Bag({{ZQ_ID, 4}, {ZQ_ORDER, 1}}), Bag({{ZQ_ID, 4}})})));
  EXPECT_FALSE(before.GetPropBag(u"2").isExistingPropName(ZQ_ORDER));
}

using ReadParams = ConfigTest;

TEST_F(ReadParams, TheTypeFollowsTheValueOrElseItsStandIn) {
  const std::pair<Value, const char*> kKinds[] = {
      {5, "long"}, {2.5, "double"}, {u"x", "string"}, {Array({}), "set"}, {true, "unknown"}};
  for (const auto& [value, type] : kKinds) {
    const CWireObject bare = Bag({{ZQ_NAME, u"bare"}});
    const CWireObject standIn = Bag({{ZQ_NAME, u"standIn"},
                                     {ZQ_DEFAULT_VALUE, value},
                                     {ZQ_ERROR_DESCRIPTION, Refusal(value, 7)}});
    const CWireObject both = Bag({{ZQ_NAME, u"both"},
                                  {ZQ_VALUE, value},
                                  {ZQ_DEFAULT_VALUE, 1},
                                  {ZQ_ERROR_DESCRIPTION, Refusal(1, 7)}});
    const auto check = [type = type](const auto& set) {
      EXPECT_EQ(TypeOf(set->getParam(u"both")), type);
      EXPECT_EQ(TypeOf(set->getParam(u"standIn")), type);
      EXPECT_FALSE(set->getParam(u"standIn")->hasValue());
      EXPECT_EQ(TypeOf(set->getParam(u"bare")), "unknown");
      EXPECT_EQ(TypeOf(set->getParam(u"Both")), "none");
    };
    check(DesiredSet(Array({bare, standIn, both})));
    check(LastGoodSet(Array({bare, standIn, both})));
  }
}

TEST_F(ReadParams, MalformedMembersAreSkippedAndTheFirstOfANameWins) {
  const CWireObject params =
      With(Array({7, Bag({}), Param(u"a", 1), Param(u"a", u"x"), Param(u"inText", 2.5).MakeURLW()}),
           ZQ_TOTAL, kHugeCount);
  const auto desired = DesiredSet(params);
  const auto lastGood = LastGoodSet(params);

  EXPECT_THAT(NamesIn(desired), ElementsAre(u"a", u"a"));
  EXPECT_THAT(NamesIn(lastGood), ElementsAre(u"a", u"a"));
  EXPECT_EQ(TypeOf(desired->getParam(u"a")), "long");
  EXPECT_EQ(TypeOf(lastGood->getParam(u"a")), "long");
  EXPECT_EQ(TypeOf(desired->getParam(u"inText")), "none");
  EXPECT_EQ(TypeOf(lastGood->getParam(u"inText")), "double");
}

TEST_F(ReadParams, RangesAndValidValuesCountFromZeroAndFailWhole) {
  const auto set = DesiredSet(Array({
      Bag({{ZQ_NAME, u"n"},
           {ZQ_DEFAULT_VALUE, 3},
           {ZQ_GROUP, 4},
           {ZQ_VALID_RANGES, Array({Bag({{ZQ_MIN, 1}, {ZQ_MAX, 5}}), Bag({{ZQ_MIN, 8}})})},
           {ZQ_VALID_VALUES, Bag({{ZQ_TOTAL, -1}, {u"0", 8}, {u"1", 9}})}}),
      With(Param(u"s", u""), ZQ_VALID_VALUES, Array({u"x", 12}).MakeURLW()),
  }));
  const auto param = set->getParam(u"n");
  const ZQCRLongParam& number = *param->getLong();

  std::int32_t min = 0, max = 0, value = -1;
  EXPECT_EQ(number.getNRanges(), 2u);
  EXPECT_TRUE(number.getNthRange(0, min, max));
  for (const std::uint64_t n : {1ull, 2ull, 1ull << 32, ~0ull}) {
    EXPECT_FALSE(number.getNthRange(n, min, max));
    EXPECT_FALSE(number.getNthValidValue(n, value));
  }
  EXPECT_EQ(std::pair(min, max), std::pair(1, 5));

  EXPECT_FALSE(number.getValue(value) || number.getOrderNumber(value));
  EXPECT_EQ(value, -1);
  EXPECT_TRUE(number.getDefaultValue(value) && value == 3);
  EXPECT_TRUE(number.getGroupNumber(value) && value == 4);
  EXPECT_EQ(number.getNValidValues(), 0u);
  EXPECT_TRUE(number.getNthValidValue(0, value) && value == 9);
  EXPECT_EQ(set->getParam(u"s")->getString()->getNValidValues(), 2u);
}

TEST_F(ReadParams, ActualParametersTellTheirErrorAndRestartFlag) {
  const auto set =
      LastGoodSet(Array({Applied(u"good", 5, true),
                         Bag({{ZQ_NAME, u"bad"}, {ZQ_ERROR_DESCRIPTION, Refusal(u"x", 7)}})}));
  const auto good = set->getParam(u"good");
  const auto bad = set->getParam(u"bad");
  std::int32_t id = -1;
  SWCharString text;

  EXPECT_TRUE(good->getRequiresRestart() && !good->hasErrorInfo());
  EXPECT_TRUE(good->getErrorId(id) && id == 0);
  EXPECT_TRUE(!bad->getRequiresRestart() && bad->hasErrorInfo());
  EXPECT_TRUE(bad->getErrorId(id) && id == 7);
  EXPECT_TRUE(bad->getString()->getErroneousValue(text) && text == u"x");

  const ZQCARLongParam bagless(u"none", nullptr);
  EXPECT_TRUE(bagless.getRequiresRestart());
  EXPECT_FALSE(bagless.getErrorId(id) || bagless.getValue(id) || bagless.hasValue());
}

using Readers = ConfigTest;

TEST_F(Readers, FindTheirOwnSideOfAnEdgeByNameAndById) {
  factory.services = Received(Array({Edge(11, u"d11", u"a11"), Bag({{ZQ_ID, 12}})}));
  factory.containers = Received(Array({Edge(21, u"d21", u"a21")}));

  const auto check = [](const auto& reader, const char16_t* service, const char16_t* container) {
    EXPECT_THAT(NamesIn(reader.getServiceParams(u"Alpha")), ElementsAre(service));
    EXPECT_THAT(NamesIn(reader.getServiceParams(11)), ElementsAre(service));
    EXPECT_THAT(NamesIn(reader.getContainerParams(u"Box")), ElementsAre(container));
    EXPECT_EQ(reader.getContainerParams(21)->getSetName(), u"Box");
    EXPECT_EQ(reader.getContainerParams(21)->getEdgeType(), kContainerEdge);
    EXPECT_THAT(NamesIn(reader.getServiceParams(u"Beta")), IsEmpty());
    EXPECT_FALSE(reader.getServiceParams(u"alpha") || reader.getServiceParams(u"Box"));

    ZQArray<SWCharString> names;
    EXPECT_TRUE(reader.getServiceNames(names) && reader.getContainerNames(names));
    EXPECT_THAT(names, ElementsAre(u"Alpha", u"Beta", u"Box"));
  };
  check(ZQConfigReader(&factory, {}), u"d11", u"d21");
  check(ZQConfigActualReader(&factory, {}), u"a11", u"a21");
  EXPECT_EQ(AssertionCount(), 0u);
}

TEST_F(Readers, ShowAStandardServiceOnlyToWhoKeepsItAndNeverListItsName) {
  factory.services = Received(Array({Edge(13, u"d", u"a")}));

  EXPECT_FALSE(ZQConfigReader(&factory, {}).getServiceParams(u"Standard"));
  EXPECT_FALSE(ZQConfigReader(&factory, {}).getServiceParams(13));
  EXPECT_FALSE(ZQConfigActualReader(&factory, {}).getServiceParams(13));
  EXPECT_THAT(log.Assertions(),
              ElementsAre("Couldn't find name for service or container object id 13",
                          "Couldn't find infoobject name for service or container object id 13"));

  const ZQConfigReader keeping(&factory, {u"Standard"});
  ZQArray<SWCharString> names;
  std::vector<std::int32_t> ids;
  EXPECT_TRUE(keeping.getServiceParams(u"Standard"));
  EXPECT_TRUE(keeping.getServiceNames(names) && keeping.getServiceIds(ids));
  EXPECT_THAT(names, IsEmpty());
  EXPECT_THAT(ids, ElementsAre(13));
}

TEST_F(Readers, AreSnapshotsThatCanBeRenewedWithTheSameKeepSet) {
  factory.services = Received(Array({Edge(13, u"old", u"old")}));
  const ZQConfigReader desired(&factory, {u"Standard"});
  const ZQConfigActualReader actual(&factory, {u"Standard"});
  factory.services = Received(Array({Edge(13, u"d", u"a")}));

  EXPECT_TRUE(desired.isConfigStale());
  EXPECT_THAT(NamesIn(desired.getServiceParams(13)), ElementsAre(u"old"));
  const CSmartRefCountPtr newDesired(desired.getUpdatedConfigInfo());
  const CSmartRefCountPtr newActual(actual.getUpdatedConfigActualInfo());
  EXPECT_THAT(NamesIn(newDesired->getServiceParams(13)), ElementsAre(u"d"));
  EXPECT_THAT(NamesIn(newActual->getServiceParams(13)), ElementsAre(u"a"));
}

TEST_F(Readers, AnActualEdgeGoesByItsOwnNameAndMayHoldItsSetAsText) {
  factory.services =
      Received(Array({Bag({{ZQ_ID, 12},
                           {ZQ_PARENT_NAME, u"Own"},
                           {ZQ_CONFIG_ACTUAL, Array({Param(u"p", 1)}).MakeURLW()}})}));
  const ZQConfigActualReader reader(&factory, {});
  EXPECT_THAT(NamesIn(reader.getServiceParams(u"Own")), ElementsAre(u"p"));
  EXPECT_FALSE(reader.getServiceParams(u"Beta"));
  EXPECT_EQ(reader.getServiceParams(12)->getSetName(), u"Beta");

  EXPECT_TRUE(ZQConfigActualReader(factory.services, nullptr).getServiceParams(u"Own"));
  const ZQConfigReader nameless(factory.services, nullptr);
  EXPECT_FALSE(nameless.getServiceParams(u"Own") || nameless.getServiceParams(12));
  EXPECT_FALSE(nameless.isConfigStale() || nameless.getUpdatedConfigInfo());
  EXPECT_EQ(AssertionCount(), 0u);
}

TEST_F(Readers, TakeTheFirstEdgeThatSuitsAndReportThoseWithoutAnIdOnce) {
  factory.services = Received(Array({
      With(Edge(11, u"d1", u"a1"), ZQ_PARENT_NAME, u"Beta"),
      Bag({}),
      Bag({{ZQ_ID, u"12"}}),
      Edge(11, u"d2", u"a2"),
      Edge(12, u"d3", u"a3"),
  }));
  const ZQConfigReader desired(&factory, {});
  const ZQConfigActualReader actual(&factory, {});
  EXPECT_THAT(NamesIn(desired.getServiceParams(u"Alpha")), ElementsAre(u"d1"));
  EXPECT_THAT(NamesIn(desired.getServiceParams(u"Beta")), ElementsAre(u"d3"));
  EXPECT_THAT(NamesIn(actual.getServiceParams(u"Alpha")), ElementsAre(u"a2"));
  EXPECT_THAT(NamesIn(actual.getServiceParams(u"Beta")), ElementsAre(u"a1"));
  EXPECT_THAT(NamesIn(actual.getServiceParams(11)), ElementsAre(u"a1"));
  EXPECT_EQ(AssertionCount(), 0u);

  EXPECT_THAT(NamesIn(desired.getServiceParams(12)), ElementsAre(u"d3"));
  EXPECT_EQ(AssertionCount(), 1u);
}

TEST_F(Readers, ReportEachMalformedEdgeAndEachRunOfMissingOnesOnce) {
  factory.services = Received(
      Bag({{ZQ_TOTAL, kHugeCount}, {u"1", Bag({})}, {u"2", 5}, {u"900", Edge(11, u"d", u"a")}}));
  const ZQConfigReader reader(&factory, {});
  std::vector<std::int32_t> ids = {1};
  EXPECT_TRUE(reader.getServiceIds(ids) && reader.getContainerIds(ids));
  EXPECT_THAT(ids, ElementsAre(1, 11));
  EXPECT_EQ(AssertionCount(), 3u);

  log.Clear();
  EXPECT_TRUE(reader.getServiceParams(11));
  EXPECT_EQ(AssertionCount(), 1u) << "the edge without an id";
}

}  // namespace
}  // namespace config_test
