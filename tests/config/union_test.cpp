#include <limits>
#include <optional>

#include "fixture.h"

namespace config_test {
namespace {

ZQConfigParamSetUnion UnionOf(const CWireObject& desired, const CWireObject& lastGood = {}) {
  return {DesiredSet(desired), LastGoodSet(lastGood)};
}

using Union = ConfigTest;

TEST_F(Union, ComparesAndFallsBackByTheDesiredType) {
  const CWireObject absent = Bag({});
  const CWireObject onlyDefault = Bag({{ZQ_NAME, u"p"}, {ZQ_DEFAULT_VALUE, 9}});
  const CWireObject nan = Param(u"p", std::numeric_limits<double>::quiet_NaN());
  const struct {
    CWireObject desired, lastGood;
    std::optional<std::int32_t> value;
    bool isLong, differ;
  } kCases[] = {
      {Param(u"p", 1), Param(u"p", 2), 1, true, true},
      {Param(u"p", 1), Param(u"p", 1), 1, true, false},
      {Param(u"p", 1), Param(u"p", 1.0), 1, true, true},
      {Param(u"p", u"2"), Param(u"p", 2), {}, false, true},
      {Param(u"p", u"x"), Param(u"p", u"x"), {}, false, false},
      {Param(u"p", 2.5), Param(u"p", 2.5), {}, false, false},
      {nan, nan, {}, false, true},
      {Param(u"p", Array({})), Param(u"p", Array({})), {}, false, true},
      {onlyDefault, Param(u"p", 2), 2, true, true},
      {onlyDefault, absent, {}, true, true},
      {absent, Param(u"p", 2), 2, true, true},
      {absent, absent, {}, false, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(Show(c.desired) + Show(c.lastGood));
    const ZQConfigParamSetUnion params(
        MakeRef<ZQCRParamSet>(MakeRef<CWireObject>(Array({c.desired})), u"", kServiceEdge),
        MakeRef<ZQCARParamSet>(MakeRef<CWireObject>(Array({c.lastGood})), u"", kServiceEdge));
    std::int32_t value = -1;
    EXPECT_EQ(params.getParamValue(u"p", value), c.value.has_value());
    EXPECT_EQ(value, c.value.value_or(-1));
    EXPECT_EQ(params.paramIsLong(u"p"), c.isLong);
    EXPECT_EQ(params.paramLastGoodAndDesiredDiffer(u"p"), c.differ);
    EXPECT_EQ(params.getParamDefaultValue(u"p", value), Show(c.desired) == Show(onlyDefault));
  }
}

TEST_F(Union, WithoutADesiredSetAnswersFromTheOtherButCopiesNothing) {
  const ZQConfigParamSetUnion params(nullptr, LastGoodSet(Array({Param(u"p", u"x")})));
  SWCharString value;
  EXPECT_TRUE(params.getParamValue(u"p", value) && value == u"x");

  ZQCABParamSet& set = actualBuilder.setParamSet(u"Alpha");
  EXPECT_TRUE(params.buildParamSetFromDesired(set) && params.buildParamSetFromLastGood(set));
  EXPECT_EQ(Show(set), Show(Array({})));
}

TEST_F(Union, CopiesEitherSideThroughNestedSets) {
  const CWireObject old = With(Applied(u"n", 2, true), ZQ_ERROR_DESCRIPTION, Refusal(3, 7));
  const CWireObject oldInner = Param(u"inner", Array({Applied(u"s", u"old")}));
  const auto params =
      UnionOf(Array({Param(u"n", 1), Param(u"inner", Array({Param(u"s", u"new")}))}),
              Array({oldInner, Applied(u"gone", 1), old}));

  ZQCABParamSet& fromDesired = actualBuilder.setParamSet(u"Alpha");
  EXPECT_TRUE(params.buildParamSetFromDesired(fromDesired));
  EXPECT_EQ(Show(fromDesired),
            Show(Array({Applied(u"n", 1), Param(u"inner", Array({Applied(u"s", u"new")}))})));

  ZQCABParamSet& fromLastGood = actualBuilder.setParamSet(u"Beta");
  EXPECT_TRUE(params.buildParamSetFromLastGood(fromLastGood));
  EXPECT_EQ(Show(fromLastGood), Show(Array({old, oldInner})));
}

TEST_F(Union, ACopyStopsAtTheFirstParameterThatItCannotMake) {
  for (const CWireObject& obstacle : {Bag({{ZQ_NAME, u"p"}, {ZQ_DEFAULT_VALUE, 1}}),
                                      Param(u"p", true), Param(u"taken", u"text")}) {
    const auto params = UnionOf(Array({Param(u"a", 1), obstacle, Param(u"z", 1)}),
                                Array({Param(u"a", 1), Param(u"taken", 2.5), Param(u"z", 1)}));
    for (const auto build : {&ZQConfigParamSetUnion::buildParamSetFromDesired,
                             &ZQConfigParamSetUnion::buildParamSetFromLastGood}) {
      StackZQConfigActualBuilder builder(factory, kServiceEdge, {});
      ZQCABParamSet& set = builder.setParamSet(u"Alpha");
      set.setLongParam(u"taken", 0);
      EXPECT_FALSE((params.*build)(set));
      EXPECT_EQ(Show(set), Show(Array({Applied(u"taken", 0), Applied(u"a", 1)})));
    }
  }
}

TEST_F(Union, RepeatedNamesInNestedSetsDoNotMultiplyTheWork) {
  CWireObject params = Array({});
  for (int depth = 0; depth < 60; ++depth) params = Array({Param(u"a", params), Param(u"a", 0)});
  EXPECT_TRUE(UnionOf(params).buildParamSetFromDesired(actualBuilder.setParamSet(u"Alpha")));
}

TEST_F(Union, InsertsOneOfTheKnownParametersWhereItIsAsked) {
  const auto tree = [](const CWireObject& inner, int status) {
    return Array({Param(u"Status", status), Param(u"inner", inner)});
  };
  const CWireObject inner = Array({Param(u"d", 2.5)});
  const struct {
    const char16_t *setName, *paramName, *value;
    bool here;
    std::optional<CWireObject> expected;
  } kCases[] = {
      {u"", u"Status", u"yes", true, tree(inner, 0)},
      {u"inner", u"Status", u"1", false, tree(Array({Param(u"d", 2.5), Param(u"Status", 1)}), 5)},
      {u"inner", u"PropertyBag", u"x", false,
       tree(Array({Param(u"d", 2.5), Param(u"PropertyBag", u"x")}), 5)},
      {u"nowhere", u"Status", u"1", false, tree(inner, 5)},
      {u"inner", u"d", u"1", false, {}},
  };
  for (const auto& c : kCases) {
    ZQConfigBuilder builder(factory, kServiceEdge);
    EXPECT_EQ(UnionOf(tree(inner, 5))
                  .buildParamSetFromDesiredAndInsertValue(c.setName, c.paramName, c.value, c.here,
                                                          builder.newParamSet(u"Alpha")),
              c.expected.has_value());
    if (!c.expected) continue;
    CWireObject bag;
    ASSERT_TRUE(builder.toPropertyBag(bag));
    EXPECT_EQ(Show(bag.GetPropBag(u"1").GetPropBag(ZQ_CONFIG)), Show(*c.expected));
  }
  EXPECT_TRUE(log.Asserted("DO NOT USE THIS FUNCTION IN PRODUCTION CODE!"));
}

}  // namespace
}  // namespace config_test
