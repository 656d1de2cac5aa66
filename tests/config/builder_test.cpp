#include <limits>
#include <thread>

#include "fixture.h"

namespace config_test {
namespace {

CWireObject DesiredEdge(Value id, const CWireObject& params) {
  return Bag({{ZQ_ID, id}, {ZQ_CONFIG, params}});
}

CWireObject Message(int resId, int status, int option, const CWireObject& strings) {
  return Bag({{ZQ_RESOURCEID, resId},
              {ZQ_STATUS, status},
              {ZQ_DISPLAY_OPTION, option},
              {ZQ_SUBST_STRINGS, strings}});
}

CWireObject ActualEdge(int id, const CWireObject& params,
                       const CWireObject& message = Message(0, 0, 0, Array({}))) {
  return Bag({{ZQ_ID, id}, {ZQ_CONFIG_ACTUAL, params}, {ZQ_MESSAGEINFO, message}});
}

CWireObject Range(Value min, Value max) { return Bag({{ZQ_MIN, min}, {ZQ_MAX, max}}); }

std::string Written(const auto& builder, CWireObject bag = {}) {
  return builder.toPropertyBag(bag) ? Show(bag) : "refused";
}

using DesiredBuilder = ConfigTest;

TEST_F(DesiredBuilder, WritesWhatWasSetAndNothingElse) {
  ZQCBParamSet& set = desiredBuilder.newParamSet(u"Beta");
  ZQCBLongParam& number = set.setLongParam(u"n", 6, 5);
  number.addRange(1, 10);
  number.addRange(30, 20);
  number.setOrder(0);
  number.setFinal(true);
  ZQCBDoubleParam& real = set.setDoubleParam(u"d", 2.5);
  real.addValidValue(2.5);
  real.setGroup(3);
  real.setOverridden(true);
  ZQCBStringParam& text = set.setStringParam(u"s", u"x", u"");
  text.addStringLengthLimits(0, 8);
  text.setDescription(u"about");
  text.setDisplayName(u"shown");
  set.setParamSetParam(u"inner").getValue().setLongParam(u"n", 1);
  desiredBuilder.newParamSet(u"Beta").setLongParam(u"n", 7);
  EXPECT_THROW(set.setLongParam(u"s", 1), ZQCIncompatibleTypeException);
  EXPECT_THROW(set.setParamSetParam(u"n"), ZQCIncompatibleTypeException);

  std::int32_t value = 0;
  double unset = -1;
  EXPECT_TRUE(number.getDefaultValue(value) && value == 5);
  EXPECT_TRUE(!real.getDefaultValue(unset) && unset == -1);

  const CWireObject params = Array({
      Bag({{ZQ_NAME, u"n"},
           {ZQ_VALUE, 7},
           {ZQ_DEFAULT_VALUE, 5},
           {ZQ_VALID_RANGES, Array({Range(1, 10), Range(30, 20)})},
           {ZQ_ORDER, 0},
           {ZQ_FINAL, true}}),
      Bag({{ZQ_NAME, u"d"},
           {ZQ_VALUE, 2.5},
           {ZQ_VALID_VALUES, Array({2.5})},
           {ZQ_GROUP, 3},
           {ZQ_OVERRIDDEN, true}}),
      Bag({{ZQ_NAME, u"s"},
           {ZQ_VALUE, u"x"},
           {ZQ_DEFAULT_VALUE, u""},
           {ZQ_VALID_RANGES, Array({Range(0, 8)})},
           {ZQ_DESCRIPTION, u"about"},
           {ZQ_DISPLAY_NAME, u"shown"}}),
      Param(u"inner", Array({Param(u"n", 1)})),
  });
  EXPECT_EQ(Written(desiredBuilder), Show(Array({DesiredEdge(12, params)})));
}

TEST_F(DesiredBuilder, LeavesOutTheSetsThatItsEdgeTypeHasNoIdFor) {
  const std::pair<EdgeType, CWireObject> kCases[] = {
      {kServiceEdge, Array({DesiredEdge(11, Array({}))})},
      {kContainerEdge, Array({DesiredEdge(21, Array({}))})},
      {kNoEdge, Array({})},
  };
  for (const auto& [type, expected] : kCases) {
    ZQConfigBuilder builder(factory, type);
    for (const char16_t* name : {u"Standard", u"Box", u"Alpha"}) builder.newParamSet(name);
    EXPECT_EQ(builder.numParamSets(), 3u);
    EXPECT_EQ(Written(builder), Show(expected));
  }
}

TEST_F(DesiredBuilder, MergesOnlyIntoACountedMemberThatIsTheSameEdge) {
  ZQCBParamSet& set = desiredBuilder.newParamSet(u"Alpha");
  set.setLongParam(u"b", 2);
  set.setLongParam(u"a", 1);
  const CWireObject old = Array({With(Param(u"a", 9), ZQ_DESCRIPTION, u"old")});
  const CWireObject merged = Array({With(Param(u"a", 1), ZQ_DESCRIPTION, u"old"), Param(u"b", 2)});
  const CWireObject fresh = Array({Param(u"b", 2), Param(u"a", 1)});

  const std::pair<CWireObject, CWireObject> kCases[] = {
      {Array({DesiredEdge(11, old)}), merged},
      {Array({DesiredEdge(12, old)}), fresh},
      {With(Array({DesiredEdge(11, old)}), ZQ_TOTAL, 0), fresh},
      {Array({DesiredEdge(11, With(old, ZQ_TOTAL, -4))}), fresh},
  };
  for (const auto& [before, params] : kCases) {
    EXPECT_EQ(Written(desiredBuilder, before), Show(Array({DesiredEdge(11, params)})));
  }
}

TEST_F(DesiredBuilder, ReportsEveryRefusedWrite) {
  ZQCBLongParam& param = desiredBuilder.newParamSet(u"Alpha").setLongParam(u"n", 1);
  param.addRange(1, 2);
  param.addValidValue(1);
  const auto holding = [](int id, Value value) {
    return Array({DesiredEdge(11, Array({Bag({{ZQ_NAME, u"n"}, {id, value}})}))});
  };
  const CWireObject frozen = Bag({{ZQ_TOTAL, ReadOnly(0)}});
  const CWireObject full = Bag({{ZQ_TOTAL, std::numeric_limits<std::int32_t>::max()}});

  for (const CWireObject& before :
       {frozen, Array({DesiredEdge(ReadOnly(11), Array({}))}), Array({DesiredEdge(11, full)}),
        holding(ZQ_VALUE, u"text"), holding(ZQ_VALID_RANGES, frozen),
        holding(ZQ_VALID_VALUES, frozen)}) {
    EXPECT_EQ(Written(desiredBuilder, before), "refused") << Show(before);
  }
  EXPECT_THROW(Written(desiredBuilder, Array({5})), CWireObject::WrongPropType);
  EXPECT_THROW(Written(desiredBuilder, holding(ZQ_VALID_RANGES, ReadOnly(Array({})))),
               CWireObject::ReadOnlyProperty);
}

using ActualBuilder = ConfigTest;

TEST_F(ActualBuilder, WritesValuesErrorsAndTheMessage) {
  ZQCABParamSet& set = actualBuilder.setParamSet(u"Alpha");
  set.setLongParam(u"n", 7, 12);
  set.setDoubleParam(u"d", 1.5, 9.5, 13).setNeedsRestartToChange(true);
  set.setStringParam(u"s", u"x");
  set.setStringParam(u"s");
  set.setParamSetParam(u"inner").getValue().setLongParam(u"n", 1);
  set.getMessageInfo() = ZQMessageInfo(DISPLAYSTATUS_RAISED, DISPLAYOPTION(4), 42, {u"a", u"b"});
  EXPECT_THROW(set.setStringParam(u"n"), ZQCIncompatibleTypeException);

  const CWireObject params = Array({
      Bag({{ZQ_NAME, u"n"}, {ZQ_REQUIRES_RESTART, false}, {ZQ_ERROR_DESCRIPTION, Refusal(7, 12)}}),
      With(Applied(u"d", 1.5, true), ZQ_ERROR_DESCRIPTION, Refusal(9.5, 13)),
      Applied(u"s", u"x"),
      Param(u"inner", Array({Applied(u"n", 1)})),
  });
  EXPECT_EQ(Written(actualBuilder),
            Show(Array({ActualEdge(11, params, Message(42, 1, 4, Array({u"a", u"b"})))})));
}

TEST_F(ActualBuilder, MergesByIdAndNameKeepingAStaleValueButNoStaleError) {
  actualBuilder.setParamSet(u"Alpha").setLongParam(u"n");
  const CWireObject other = ActualEdge(12, Array({Applied(u"n", 2)}));
  const CWireObject failed = With(Applied(u"n", 3, true), ZQ_ERROR_DESCRIPTION, Refusal(4, 5));

  EXPECT_EQ(Written(actualBuilder, Array({other, ActualEdge(11, Array({failed}))})),
            Show(Array({other, ActualEdge(11, Array({Applied(u"n", 3)}))})));
}

TEST_F(ActualBuilder, AnEdgeLeftByAFailedWriteDoesNotPassToTheNextService) {
  actualBuilder.setParamSet(u"Alpha").setLongParam(u"ofAlpha", 1);
  actualBuilder.setParamSet(u"Standard");
  CWireObject bag;
  ASSERT_FALSE(actualBuilder.toPropertyBag(bag));
  ASSERT_TRUE(bag.isBagProp(u"1"));

  StackZQConfigActualBuilder keeping(factory, kServiceEdge, {u"Standard"});
  keeping.setParamSet(u"Standard").setLongParam(u"own", 2);
  EXPECT_EQ(Written(keeping, bag), Show(Array({ActualEdge(13, Array({Applied(u"own", 2)}))})));
}

TEST_F(ActualBuilder, ReportsARefusedSubstitutionString) {
  actualBuilder.setParamSet(u"Alpha").getMessageInfo().setSubstStrings({u"a"});
  for (const CWireObject& strings : {Array({5}), Bag({{ZQ_TOTAL, ReadOnly(0)}})}) {
    const CWireObject before = Array({ActualEdge(11, Array({}), Message(0, 0, 0, strings))});
    EXPECT_EQ(Written(actualBuilder, before), "refused");
  }
}

TEST_F(ActualBuilder, TheDisplayStatusIsTheGreatestUntilItIsExactlyTheHighest) {
  const std::pair<std::vector<int>, int> kCases[] = {
      {{}, 0}, {{-1}, 0}, {{1, 0}, 1}, {{1, 2, 3}, 2}, {{3, 2, 4}, 4}};
  for (const auto& [statuses, expected] : kCases) {
    StackZQConfigActualBuilder builder(factory, kServiceEdge, {});
    for (const int status : statuses) {
      ZQCABParamSet& set = builder.setParamSet(SWCharString() << builder.numParamSets());
      set.getMessageInfo().setDisplayStatus(DISPLAYSTATUS(status));
    }
    EXPECT_EQ(builder.getDisplayStatus(), expected);
  }
}

TEST_F(ActualBuilder, CopiesLastGoodParametersButNotOverOneThatNeedsARestart) {
  const CWireObject both = With(Applied(u"both", 1.5, true), ZQ_ERROR_DESCRIPTION, Refusal(2.5, 7));
  const CWireObject bad = Bag(
      {{ZQ_NAME, u"bad"}, {ZQ_REQUIRES_RESTART, false}, {ZQ_ERROR_DESCRIPTION, Refusal(u"x", 8)}});
  const auto lastGood =
      LastGoodSet(Array({both, bad, Applied(u"fixed", 2), Param(u"set", Array({}))}));
  ZQCABParamSet& set = actualBuilder.setParamSet(u"Alpha");
  set.setLongParam(u"fixed", 1).setNeedsRestartToChange(true);

  for (const char16_t* name : {u"both", u"bad", u"fixed"}) {
    EXPECT_EQ(set.setParam(lastGood->getParam(name))->getName(), name);
  }
  EXPECT_FALSE(set.setParam(lastGood->getParam(u"missing")));
  EXPECT_THROW(set.setParam(lastGood->getParam(u"set")), ZQCIncompatibleTypeException);
  EXPECT_THROW(set.setParam(MakeRef<ZQCARLongParam>(u"empty", nullptr)), ZQCNotFoundException);
  EXPECT_EQ(Show(set), Show(Array({Applied(u"fixed", 1, true), both, bad})));
  EXPECT_TRUE(log.Traced("previously set parameter fixed, which"));
}

TEST_F(ActualBuilder, TakesADesiredValueAsAppliedOrAsRefused) {
  const auto desired = DesiredSet(Array({Param(u"s", u"x"), Param(u"n", 5), Param(u"flag", true)}));
  ZQCABParamSet& set = actualBuilder.setParamSet(u"Alpha");
  set.setLongParam(u"n", 4);

  set.setParam(desired->getParam(u"s"), true, false, 9);
  set.setParam(desired->getParam(u"n"), false, true, 9);
  EXPECT_THROW(set.setParam(desired->getParam(u"flag"), false, false, 0),
               ZQCIncompatibleTypeException);
  EXPECT_THROW(set.setParam(nullptr, false, false, 0), ZQCNotFoundException);
  EXPECT_EQ(Show(set), Show(Array({With(Applied(u"n", 4), ZQ_ERROR_DESCRIPTION, Refusal(5, 9)),
                                   Applied(u"s", u"x", true)})));
}

using Builders = ConfigTest;

TEST_F(Builders, CanBeFilledAndWrittenBySeveralThreads) {
  constexpr int kThreads = 4, kEach = 20;
  const auto fill = [&](int thread) {
    for (int i = 0; i < kEach; ++i) {
      const SWCharString name = SWCharString() << thread << u'.' << i;
      desiredBuilder.newParamSet(u"Alpha").setLongParam(name, i).addValidValue(i);
      actualBuilder.setParamSet(u"Alpha").setLongParam(name, i);
      CWireObject bag;
      EXPECT_TRUE(desiredBuilder.toPropertyBag(bag) && actualBuilder.toPropertyBag(bag));
    }
  };
  {
    std::vector<std::jthread> threads;
    for (int thread = 0; thread < kThreads; ++thread) threads.emplace_back(fill, thread);
  }

  CWireObject bag;
  ASSERT_TRUE(desiredBuilder.toPropertyBag(bag) && actualBuilder.toPropertyBag(bag));
  factory.services = Received(bag);
  ZQArray<SWCharString> names;
  ZQConfigReader(&factory, {}).getServiceParams(11)->getParamList(names);
  ZQConfigActualReader(&factory, {}).getServiceParams(11)->getParamList(names);
  EXPECT_EQ(names.size(), 2u * kThreads * kEach);
}

}  // namespace
}  // namespace config_test
