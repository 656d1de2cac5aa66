#include "platform/trace/device.h"

#include <filesystem>
#include <mutex>
#include <optional>

#include "platform/base/log_sink.h"
#include "platform/base/mutex.h"
#include "platform/base/trace.h"

using namespace Nimbra500;

namespace Quelm400 {
namespace {

// By `LogLevel`.
constexpr std::int32_t kThresholds[] = {kTraceNothing, 2, 1, kTraceEverything};

void SetThreshold(ActivationConfig& activation, std::int32_t threshold) {
  activation.active = threshold != kTraceNothing;
  if (activation.active) activation.importance = threshold;
}

bool IsLeftToHost(const DeviceConfig& config, EvalConfig::AssignMask setting) {
  return (config.eval.assign_mask() & setting) != 0;
}

std::int32_t ThresholdOf(const DeviceConfig& config, std::int32_t hostThreshold) {
  const bool active = IsLeftToHost(config, EvalConfig::assign_active)
                          ? hostThreshold != kTraceNothing
                          : config.activation.active;
  if (!active) return kTraceNothing;
  return IsLeftToHost(config, EvalConfig::assign_importance) ? hostThreshold
                                                             : config.activation.importance;
}

class MainDeviceAdmin final : public Admin::DeviceAdmin {
 public:
  void Read(DeviceConfig& config) const override {
    const std::lock_guard lock(m_mutex);
    config = m_applied.value_or(DeviceConfig());
    if (!m_applied) SetThreshold(config.activation, GetTraceThreshold());
    config.activation.alert = ShouldAssert();
  }

  void Apply(const DeviceConfig& config) override {
    const std::lock_guard lock(m_mutex);
    // A threshold that the last configuration does not account for is the host's new choice.
    const std::int32_t current = GetTraceThreshold();
    if (!m_applied || current != ThresholdOf(*m_applied, m_hostThreshold))
      m_hostThreshold = current;

    m_applied = config;
    SetTraceThreshold(ThresholdOf(config, m_hostThreshold));
    if (!IsLeftToHost(config, EvalConfig::assign_alert)) EnableAssertions(config.activation.alert);
  }

  SAnsiString LogDirectory() const override {
    const SAnsiString file = TraceFileInUse();
    if (file.empty()) return {};
    std::error_code noWorkingDirectory;
    return std::filesystem::absolute(file.c_str(), noWorkingDirectory).parent_path().c_str();
  }

 private:
  mutable Nimbra500::Mutex m_mutex;
  std::optional<DeviceConfig> m_applied VEK_GUARDED_BY(m_mutex);
  std::int32_t m_hostThreshold VEK_GUARDED_BY(m_mutex) = kTraceNothing;
};

static_assert(std::is_trivially_destructible_v<MainDeviceAdmin>, "it must be usable during exit");
constinit MainDeviceAdmin g_mainDeviceAdmin;

}  // namespace

void ActivationConfig::log_level_with_pred(LogLevel level, std::nullptr_t) {
  SetThreshold(*this, kThresholds[static_cast<std::size_t>(level)]);
}

Admin::Device Admin::main_device() { return Device(g_mainDeviceAdmin); }

Admin::DeviceAdmin& Admin::main_device_admin() { return g_mainDeviceAdmin; }

}  // namespace Quelm400
