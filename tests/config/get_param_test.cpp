#include <optional>

#include "fixture.h"

namespace config_test {
namespace {

template <class T>
CWireObject SetWith(const std::optional<T>& value) {
  return value ? Array({Param(u"p", *value)}) : Array({});
}

// The error id tells which value was refused.
std::int32_t RefuseNegative(std::int32_t& value, void*) {
  return value < 0 ? 100 - std::exchange(value, 0) : 0;
}

// Notes what it sees in the context. Refuses "bad" and rewrites "low".
std::int32_t CheckText(SWCharString& text, void* seen) {
  static_cast<ZQArray<SWCharString>*>(seen)->push_back(text);
  if (text == u"low") text = u"Low";
  return text.contains(u"bad") ? 7 : 0;
}

using GetParamTest = ConfigTest;

TEST_F(GetParamTest, TriesDesiredThenLastGoodThenDefaultAndReportsTheFirstRefusal) {
  using Long = std::optional<std::int32_t>;
  const struct {
    Long desired, lastGood, byDefault, accepted, refused;
    bool recorded = true;
  } kCases[] = {
      {1, 2, 3, 1, {}},
      {-1, 2, 3, 2, -1},
      {-1, -2, 3, 3, -1},
      {{}, -2, 3, 3, -2},
      {{}, 2, {}, 2, {}},
      {{}, {}, 3, 3, {}},
      {-1, {}, 3, 3, -1},
      {-1, -2, -3, {}, -1},
      {{}, -2, {}, {}, -2},
      {-1, {}, {}, {}, {}, false},
      {{}, {}, -3, {}, {}, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(&c - kCases);
    const ZQConfigParamSetUnion params(DesiredSet(SetWith(c.desired)),
                                       LastGoodSet(SetWith(c.lastGood)));
    ZQCABParamSet& set = actualBuilder.setParamSet(SWCharString() << (&c - kCases));
    std::int32_t value = 99;
    EXPECT_EQ(c.byDefault
                  ? GetParam(u"p", params, set, RefuseNegative, true, *c.byDefault, nullptr, value)
                  : GetParam(u"p", params, set, RefuseNegative, true, nullptr, value),
              c.accepted.has_value());
    EXPECT_EQ(value, c.accepted.value_or(99));

    CWireObject record = Bag({{ZQ_NAME, u"p"}, {ZQ_REQUIRES_RESTART, true}});
    if (c.accepted) record = With(record, ZQ_VALUE, *c.accepted);
    if (c.refused)
      record = With(record, ZQ_ERROR_DESCRIPTION, Refusal(*c.refused, 100 - *c.refused));
    EXPECT_EQ(Show(set), Show(c.recorded ? Array({record}) : Array({})));
  }
}

TEST_F(GetParamTest, ADesiredValueOfAnotherTypeIsAbsentAndAnAcceptedOneClearsTheError) {
  const ZQConfigParamSetUnion params(DesiredSet(Array({Param(u"p", 1)})),
                                     LastGoodSet(Array({Param(u"p", 2.5)})));
  ZQCABParamSet& set = actualBuilder.setParamSet(u"Alpha");
  set.setDoubleParam(u"p", 9.5, 7);

  double value = 0;
  EXPECT_TRUE(GetParam(u"p", params, set, nullptr, false, nullptr, value));
  EXPECT_EQ(Show(set), Show(Array({Applied(u"p", 2.5)})));

  std::int32_t number = 0;
  EXPECT_THROW(GetParam(u"p", params, set, nullptr, false, nullptr, number),
               ZQCIncompatibleTypeException);
  EXPECT_EQ(number, 0);
}

TEST_F(GetParamTest, TextsAndPathsDifferInWhatIsSeenReturnedAndRecorded) {
  const PlaceholderMap placeholders = {{u"R", u"\\data"}, {u"L", u"low"}};
  const struct {
    bool isPath;
    const char16_t *desired, *byDefault;
    ZQArray<SWCharString> seen;
    const char16_t *returned, *recorded;
  } kCases[] = {
      {false, u"%R%/x", u"", {u"\\data/x"}, u"%R%/x", u"%R%/x"},
      {false, u"%L%", u"", {u"low"}, u"Low", u"Low"},
      {false, u"%R%bad", u"%R%", {u"\\databad", u"%L%bad", u"%R%"}, u"%R%", u"%R%"},
      {true, u"%R%\\x", u"", {u"/data/x"}, u"/data/x", u"%R%\\x"},
      {true, u"%L%", u"", {u"low"}, u"Low", u"%L%"},
      {true, u"%R%\\%Q%", u"", {u"%R%/%Q%"}, u"%R%/%Q%", u"%R%\\%Q%"},
      {true, u"%R%bad", u"%R%", {u"/databad", u"lowbad", u"/data"}, u"/data", u"%R%"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(&c - kCases);
    const ZQConfigParamSetUnion params(DesiredSet(Array({Param(u"p", c.desired)})),
                                       LastGoodSet(Array({Param(u"p", u"%L%bad")})));
    ZQCABParamSet& set = actualBuilder.setParamSet(SWCharString() << (&c - kCases));
    ZQArray<SWCharString> seen;
    SWCharString value;
    EXPECT_TRUE(c.isPath ? GetPathParam(u"p", params, set, placeholders, CheckText, false,
                                        c.byDefault, &seen, value)
                         : GetParam(u"p", params, set, CheckText, false, c.byDefault, &seen, value,
                                    &placeholders));
    EXPECT_EQ(seen, c.seen);
    EXPECT_EQ(value, c.returned);

    CWireObject record = Applied(u"p", c.recorded);
    if (c.seen.size() > 1) record = With(record, ZQ_ERROR_DESCRIPTION, Refusal(c.desired, 7));
    EXPECT_EQ(Show(set), Show(Array({record})));
  }
}

using Placeholders = ConfigTest;

TEST_F(Placeholders, AreReplacedOnceOrNotAtAll) {
  const PlaceholderMap placeholders = {{u"HOME", u"/h"}, {u"P", u"%HOME%"}, {u"", u"never"}};
  const struct {
    const char16_t *text, *result;
    int code;
  } kCases[] = {
      {u"", u"", 0},
      {u"a%%b", u"a%b", 0},
      {u"x%HOME%%HOME%%%y", u"x/h/h%y", 0},
      {u"%P%", u"%HOME%", 0},
      {u"%HOME%%home%", u"%HOME%%home%", 1},
      {u"%HOME%100%", u"%HOME%100%", 2},
      {u"%a", u"%a", 2},
  };
  for (const auto& c : kCases) {
    SWCharString text = c.text, badName = u"untouched";
    log.Clear();
    EXPECT_EQ(ReplacePlaceholdersEx(text, placeholders, text, badName), c.code);
    EXPECT_EQ(text, c.result);
    EXPECT_EQ(badName, c.code == 1 ? u"home" : u"untouched");
    EXPECT_EQ(AssertionCount(), c.code == 2);
  }
  EXPECT_EQ(ReplacePlaceholders(u"a%%b%", {}), u"a%%b%");
}

TEST_F(Placeholders, AreInsertedOnlyIntoOriginalTextAndExpandBack) {
  const struct {
    const char16_t* text;
    PlaceholderMap namesByText;
    const char16_t* result;
  } kCases[] = {
      {u"5% /r/r", {{u"/r", u"ROOT"}}, u"5%% %ROOT%%ROOT%"},
      {u"/r OO", {{u"/r", u"ROOT"}, {u"OO", u"Z"}}, u"%ROOT% %Z%"},
      {u"a%b%", {{u"%b", u"B"}}, u"a%B%%%"},
      {u"ab", {{u"", u"EMPTY"}}, u"ab"},
      {u"/r/logs", {{u"/r", u"ROOT"}, {u"/r/logs", u"LOGS"}}, u"%ROOT%/logs"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(InsertPlaceholders(c.text, c.namesByText), c.result);
    PlaceholderMap textsByName;
    for (const auto& [text, name] : c.namesByText) textsByName[name] = text;
    EXPECT_EQ(ReplacePlaceholders(c.result, textsByName), c.text);
  }
  EXPECT_EQ(InsertPlaceholders(u"5%", {}), u"5%%");
  EXPECT_EQ(DeNormalizeFilePath(u"a//b\\c"), u"a\\\\b\\c");
}

}  // namespace
}  // namespace config_test
