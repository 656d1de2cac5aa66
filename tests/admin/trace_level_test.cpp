#include <gmock/gmock.h>

#include <thread>

#include "platform/base/trace.h"
#include "platform/trace/device.h"
#include "support/captured_log.h"
#include "veklibhelper/QuelmConfiguration.h"
#include "veklibhelper/zqconfighelper.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;
using namespace Quelm400;
using ZQConfigHelper::kServiceEdge;

constexpr char16_t kService[] = u"QuelmService";

// Knows the trace service, and like the real one hides it from whoever does not ask for it.
struct FakeFactory final : ZQConfigSource {
  bool getParentEnterpriseNodeNameAndIdMaps(ZQIdToNameMap&, ZQNameToIdMap&) override {
    return true;
  }
  bool getParentContainerNameAndIdMaps(ZQIdToNameMap&, ZQNameToIdMap&) override { return true; }
  bool getParentServiceNameAndIdMaps(ZQIdToNameMap& names, ZQNameToIdMap& ids,
                                     const ZQKeepSet& keep) override {
    if (hides && !keep.contains(kService)) return true;
    names[7] = kService;
    ids[kService] = 7;
    return true;
  }
  bool getConfigInfo(bool, ZQConfigBagPtr& servicesOut, ZQConfigBagPtr&, bool&) override {
    servicesOut = services;
    return true;
  }
  bool isConfigStale() override { return true; }

  bool hides = false;
  ZQConfigBagPtr services;
};

// Null leaves that value out.
FakeFactory FactoryWith(const char16_t* desired, const char16_t* lastGood) {
  FakeFactory factory;
  ZQConfigBuilder desiredBuilder(factory, kServiceEdge);
  ZQCBParamSet& set = desiredBuilder.newParamSet(kService);
  if (desired) set.setStringParam(u"LogLevel", desired);
  StackZQConfigActualBuilder lastGoodBuilder(factory, kServiceEdge, {});
  if (lastGood) lastGoodBuilder.setParamSet(kService).setStringParam(u"LogLevel", lastGood);

  CWireObject services;
  EXPECT_TRUE(desiredBuilder.toPropertyBag(services) && lastGoodBuilder.toPropertyBag(services));
  factory.services = MakeRef<CWireObject>(services.MakeURLA());
  factory.hides = true;
  return factory;
}

// Gives the level that would be published.
SWCharString Configure(const char16_t* desired, const char16_t* lastGood = nullptr) {
  FakeFactory factory = FactoryWith(desired, lastGood);
  StackZQConfigActualBuilder builder(factory, kServiceEdge, {kService});
  EXPECT_TRUE(configureQuelm(factory, builder));
  EXPECT_FALSE(builder.setParamSet(kService).setStringParam(u"LogLevel").getNeedsRestartToChange());

  const auto published = MakeRef<CWireObject>();
  EXPECT_TRUE(builder.toPropertyBag(*published));
  factory.services = published;
  const ZQConfigActualReader reader(&factory, {kService});
  SWCharString level;
  EXPECT_TRUE(ZQConfigParamSetUnion({}, reader.getServiceParams(kService))
                  .getParamLastGoodValue(u"LogLevel", level));
  return level;
}

// Those of the levels 0 to 2 that are let through.
std::string TracedLevels() {
  std::string levels;
  for (const int level : {0, 1, 2}) levels += ShouldTrace(level) ? std::to_string(level) : "";
  return levels;
}

DeviceConfig Current() {
  DeviceConfig config;
  Admin::main_device_admin().Read(config);
  return config;
}

SWCharString Script(SWCharString text = {}) {
  EXPECT_TRUE(getINIScriptFromCurrentTraceLevel(text));
  return text;
}

class TraceLevel : public testing::Test {
 protected:
  ~TraceLevel() override {
    Admin::main_device_admin().Apply({});
    EnableAssertions(true);
  }

  CapturedLog log{kTraceNothing};
};

TEST_F(TraceLevel, AppliesAndRecordsTheDesiredElseTheLastGoodElseLow) {
  const struct {
    const char16_t *desired, *lastGood, *recorded;
    const char* traced;
  } kCases[] = {
      {u"High", nullptr, u"High", "012"}, {u"Medium", u"High", u"Medium", "12"},
      {u"Low", u"High", u"Low", "2"},     {u"None", nullptr, u"None", ""},
      {u"debug", u"High", u"Low", "2"},   {nullptr, u"High", u"High", "012"},
      {u"", nullptr, u"Low", "2"},        {nullptr, u"None", u"None", ""},
      {nullptr, nullptr, u"Low", "2"},
  };
  for (const auto& each : kCases) {
    SCOPED_TRACE(&each - kCases);
    EXPECT_EQ(Configure(each.desired, each.lastGood), each.recorded);
    EXPECT_EQ(TracedLevels(), each.traced);
    EXPECT_TRUE(ShouldAssert());
  }
  EXPECT_THAT(log.Assertions(), testing::IsEmpty());
}

TEST_F(TraceLevel, UnspecifiedHandsTracingBackToTheHost) {
  SetTraceThreshold(1);
  Configure(u"None");
  Configure(u"High");
  EXPECT_EQ(Configure(u"Unspecified"), u"Unspecified");
  EXPECT_EQ(TracedLevels(), "12");
  EXPECT_EQ(Current().activation.importance, 0) << "the configured level stays on record";

  // What the host sets in the meantime counts.
  Configure(u"High");
  SetTraceThreshold(kTraceNothing);
  EnableAssertions(false);
  Configure(u"Low");
  Configure(u"Unspecified");
  EXPECT_EQ(TracedLevels(), "");
  EXPECT_FALSE(ShouldAssert());
}

TEST_F(TraceLevel, KeepsOnlyThreeBitsOfTheAssignMask) {
  DeviceConfig config;
  config.eval.assign_mask(0xFD5);
  Admin::main_device_admin().Apply(config);
  Configure(u"Unspecified");
  EXPECT_EQ(Current().eval.assign_mask(), 0x5Fu);
  Configure(u"Medium");
  EXPECT_EQ(Current().eval.assign_mask(), 0x50u);
}

TEST_F(TraceLevel, WithoutTheServiceNothingChanges) {
  Configure(u"High");
  FakeFactory factory;
  StackZQConfigActualBuilder builder(factory, kServiceEdge, {kService});
  EXPECT_FALSE(configureQuelm(factory, builder));
  EXPECT_TRUE(log.Asserted("configureQuelm: Cannot find the QuelmService edge"));
  EXPECT_EQ(builder.numParamSets(), 0u);
  EXPECT_EQ(TracedLevels(), "012");
}

TEST_F(TraceLevel, TheScriptShowsWhatIsTurnedOn) {
  Configure(u"Medium");
  EXPECT_EQ(Script(u"before; "),
            u"before; active = true; assign_mask &= ~assign_active; importance = '<='; "
            u"assign_mask &= ~assign_importance; alert = true; assign_mask &= ~assign_alert; "
            u"severity = 'A'; assign_mask &= ~assign_severity; ");

  const auto scriptFor = [](const ActivationConfig& activation) {
    DeviceConfig config{activation, {}};
    config.eval.assign_mask(0);
    Admin::main_device_admin().Apply(config);
    return Script();
  };
  EXPECT_EQ(scriptFor({.active = false, .alert = false}), u"");
  for (std::int32_t value = -1;
       const char16_t* symbol : {u"'?\?'", u"'<<'", u"'<='", u"'=='", u"'>='", u"'>>'", u"'?\?'"}) {
    const SWCharString script = scriptFor({.active = true, .importance = value++, .alert = false});
    EXPECT_TRUE(script.contains(symbol) && !script.contains(u"alert")) << value - 1;
  }
  for (std::int32_t value = -1;
       const char16_t* symbol : {u"'?'", u"' '", u"'W'", u"'E'", u"'A'", u"'?'"}) {
    const SWCharString script = scriptFor({.active = false, .alert = true, .severity = value++});
    EXPECT_TRUE(script.contains(symbol) && !script.contains(u"active")) << value - 1;
  }
}

TEST_F(TraceLevel, ChangesOnSeveralThreadsDoNotLoseTheHostsThreshold) {
  SetTraceThreshold(1);
  {
    std::vector<std::jthread> threads;
    for (const char16_t* level : {u"None", u"High", u"Unspecified"}) {
      threads.emplace_back([level] {
        for (int i = 0; i < 50; ++i) {
          Configure(level);
          Script();
        }
      });
    }
  }
  Configure(u"Unspecified");
  EXPECT_EQ(TracedLevels(), "12");
}

}  // namespace
}  // namespace Veklibhelper500
