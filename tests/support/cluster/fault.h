#pragma once

#include <cstdint>
#include <limits>
#include <string>

namespace test_support {

// The codes of the vek_abuse that the servers raise of their own accord.
inline constexpr std::int16_t kBadQuery = 8000;
inline constexpr std::int16_t kUnknownSession = 10500;
inline constexpr std::int16_t kBadToken = 10501;

// What a server does in place of serving a call: `Fault::Raise("TRANSIENT").Times(3)`.
struct Fault {
  enum Kind { kDie, kFreeze, kHang, kRaise, kAbuse, kRefuse, kAnswer };

  enum Oddity {
    // From newService and newServiceEx.
    kNil,
    kOtherInterface,
    kDeadObject,

    // From LogonWithTokenEx5. Create takes `kGarbage` too.
    kNotGranted,
    kNoSessionId,
    kNoToken,
    kGarbage,
  };

  // The process sends itself SIGKILL or SIGSTOP. After `Thaw` the call is served.
  static Fault Die() { return {kDie}; }
  static Fault Freeze() { return {kFreeze}; }

  // This call alone waits, until `Heal`.
  static Fault Hang() { return {kHang}; }

  // A system exception, by its name without "CORBA_".
  static Fault Raise(std::string name) { return {kRaise, 0, std::move(name)}; }
  static Fault Abuse(std::int16_t code, std::string details = "scripted") {
    return {kAbuse, code, std::move(details)};
  }

  // A factory's connection_failure.
  static Fault Refuse(std::string reason = "scripted") { return {kRefuse, 0, std::move(reason)}; }
  static Fault Answer(Oddity oddity) { return {kAnswer, oddity}; }

  Fault Times(int count) const { return {kind, code, text, count, spared}; }
  Fault Always() const { return Times(std::numeric_limits<int>::max()); }

  // Serves so many calls first.
  Fault After(int count) const { return {kind, code, text, times, count}; }

  Kind kind;
  int code = 0;
  std::string text = {};
  int times = 1;
  int spared = 0;
};

}  // namespace test_support
