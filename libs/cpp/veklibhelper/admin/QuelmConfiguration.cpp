#include "veklibhelper/QuelmConfiguration.h"

#include <algorithm>
#include <iterator>

#include "platform/base/trace.h"
#include "platform/trace/device.h"
#include "veklibhelper/service_names.h"
#include "veklibhelper/zqconfighelper.h"

using namespace Nimbra500;
using namespace Quelm400;

namespace Veklibhelper500 {
namespace {

constexpr char kTraceSource[] = "QuelmConfiguration";

struct NamedLevel {
  const char16_t* name;
  LogLevel level;
};

constexpr NamedLevel kDefaultLevel = {u"Low", LogLevel::kLow};
constexpr NamedLevel kLevels[] = {{u"None", LogLevel::kNone},
                                  kDefaultLevel,
                                  {u"Medium", LogLevel::kMedium},
                                  {u"High", LogLevel::kHigh}};

// The bits of the assign mask that outlast a change of level.
constexpr EvalConfig::AssignMask kKeptAssignments = 0x70;

DeviceConfig CurrentConfig() {
  DeviceConfig config;
  Admin::main_device().device_admin().Read(config);
  return config;
}

const NamedLevel& LevelCalled(const SWCharString& name) {
  const NamedLevel* const found =
      std::ranges::find_if(kLevels, [&](const NamedLevel& level) { return name == level.name; });
  return found != std::end(kLevels) ? *found : kDefaultLevel;
}

// Accepts every value, so `GetParam` calls it exactly once, with the one to apply.
std::int32_t validateLogLevel(SWCharString& value, void*) {
  DeviceConfig config = CurrentConfig();
  EvalConfig::AssignMask mask = config.eval.assign_mask() & kKeptAssignments;
  if (value == u"Unspecified") {
    mask |= EvalConfig::assign_activation;
  } else {
    const NamedLevel& named = LevelCalled(value);
    value = named.name;
    config.activation.log_level_with_pred(named.level, nullptr);
  }
  config.eval.assign_mask(mask);
  Admin::main_device_admin().Apply(config);
  return 0;
}

const char16_t* ImportanceSymbol(std::uint32_t importance) {
  constexpr const char16_t* kSymbols[] = {u"<<", u"<=", u"==", u">=", u">>"};
  return importance < std::size(kSymbols) ? kSymbols[importance] : u"??";
}

const char16_t* SeveritySymbol(std::uint32_t severity) {
  constexpr const char16_t* kSymbols[] = {u" ", u"W", u"E", u"A"};
  return severity < std::size(kSymbols) ? kSymbols[severity] : u"?";
}

// Turns `flag` on and sets its `limit`, taking both out of the assign mask.
void AppendSettings(SWCharString& script, const char16_t* flag, const char16_t* limit,
                    const char16_t* symbol) {
  script << flag << u" = true; assign_mask &= ~assign_" << flag << u"; ";
  script << limit << u" = '" << symbol << u"'; assign_mask &= ~assign_" << limit << u"; ";
}

}  // namespace

bool configureQuelm(ZQConfigSource& factory, ZQConfigActualBuilder& builder) {
  const SWCharString service = NativeChar_Services::VEKa_QuelmServiceAdmin;
  const ZQKeepSet keep{service};
  const auto desired = MakeRef<ZQConfigReader>(&factory, keep)->getServiceParams(service);
  const auto lastGood = MakeRef<ZQConfigActualReader>(&factory, keep)->getServiceParams(service);
  if (!desired) return VEK_ASSERT(false, "configureQuelm: Cannot find the QuelmService edge");

  SWCharString applied;
  ZQConfigHelper::GetParam(u"LogLevel", ZQConfigParamSetUnion(desired, lastGood),
                           builder.setParamSet(service), validateLogLevel, /*needsRestart=*/false,
                           kDefaultLevel.name, nullptr, applied, nullptr);
  return true;
}

bool getINIScriptFromCurrentTraceLevel(SWCharString& script) {
  const ActivationConfig now = CurrentConfig().activation;
  if (now.active)
    AppendSettings(script, u"active", u"importance", ImportanceSymbol(now.importance));
  if (now.alert) AppendSettings(script, u"alert", u"severity", SeveritySymbol(now.severity));
  return true;
}

}  // namespace Veklibhelper500
