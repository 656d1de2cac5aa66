#pragma once

// The administration of the process's one trace device, which is the base layer's trace (see
// platform/base/log_sink.h). It needs no setting up, and any thread may use it from load to exit.

#include <cstddef>
#include <cstdint>

#include "platform/base/export.h"
#include "platform/base/string.h"

namespace Quelm400 {

// What `Nimbra500::ShouldTrace` lets through at each level:
//
//   kNone     nothing
//   kLow      traces of level 2 and above
//   kMedium   traces of level 1 and above
//   kHigh     everything, and so this library's own traces, which are of level 0
//
// Assertions and events are reported whatever the level.
enum class LogLevel { kNone, kLow, kMedium, kHigh };

inline constexpr std::int32_t kSeverityAssertion = 3;

struct VEK_API ActivationConfig {
  // Sets `active` and `importance`. No setting depends on a predicate, so that is always null.
  void log_level_with_pred(LogLevel level, std::nullptr_t predicate);

  bool active = false;          // Whether anything is traced.
  std::int32_t importance = 0;  // The lowest level that is.

  bool alert = true;                           // Whether assertions are reported.
  std::int32_t severity = kSeverityAssertion;  // Filters nothing: no alert is graver than those.
};

class EvalConfig {
 public:
  // A set bit leaves that setting to the host (its "-trace" option, `SetTraceThreshold`), and a
  // clear one to the `ActivationConfig`. Other bits are only stored.
  using AssignMask = std::uint32_t;
  static constexpr AssignMask assign_active = 0x1;
  static constexpr AssignMask assign_importance = 0x2;
  static constexpr AssignMask assign_alert = 0x4;
  static constexpr AssignMask assign_severity = 0x8;
  static constexpr AssignMask assign_activation =
      assign_active | assign_importance | assign_alert | assign_severity;

  AssignMask assign_mask() const { return m_assignMask; }
  void assign_mask(AssignMask mask) { m_assignMask = mask; }

 private:
  AssignMask m_assignMask = assign_activation;
};

struct DeviceConfig {
  ActivationConfig activation;
  EvalConfig eval;
};

namespace Admin {

class DeviceAdmin {
 public:
  // The configuration that was applied last or, before the first, what the host has set. `alert` is
  // always the assertion switch as it stands.
  virtual void Read(DeviceConfig& config) const = 0;

  // Takes effect at once. The host's threshold is remembered, and holds again when the assign mask
  // hands `active` and `importance` back.
  virtual void Apply(const DeviceConfig& config) = 0;

  // The absolute path of the trace file's folder. Empty while traces go to standard error or to a
  // sink.
  virtual Nimbra500::SAnsiString LogDirectory() const = 0;

 protected:
  ~DeviceAdmin() = default;
};

class Device {
 public:
  explicit Device(DeviceAdmin& admin) : m_admin(&admin) {}

  DeviceAdmin& device_admin() const { return *m_admin; }

 private:
  DeviceAdmin* m_admin;
};

VEK_API Device main_device();
VEK_API DeviceAdmin& main_device_admin();

}  // namespace Admin
}  // namespace Quelm400
