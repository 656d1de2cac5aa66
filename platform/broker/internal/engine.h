#pragma once

// Starts omniORB, at the first use of the network. It is never stopped.

#include <map>
#include <optional>
#include <string>

#include "platform/broker/orb.h"

namespace CORBA {
class ORB;
}

namespace broker {

// No message may be larger, in either direction.
inline constexpr std::size_t kMaxMessageSize = std::size_t{256} << 20;

// How requests get their threads. It is read at the start.
struct ThreadModel {
  std::atomic<CORBA_BOA::ConcModel> model{CORBA_BOA::ConcModelThreadPerRequest};
  std::atomic<CORBA_ULong> poolSize{10};
};
ThreadModel& ChosenThreadModel();

// Starts omniORB from the properties as they are now, unless it runs already. It does not listen.
CORBA::ORB& StartEngine();

// Takes over the process-wide policies; before or after the start.
void ApplyPolicies(const std::map<CORBA_PolicyType, CORBA_Policy_var>& policies);

// The milliseconds that a call on a reference without a time-out of its own may take, or 0.
CORBA_ULong DefaultTimeout();

// True only if the property is "false".
bool IsSwitchedOff(const std::string& property);

// Empty when the property is unset or no number.
std::optional<CORBA_ULong> NumberProperty(const std::string& property);

}  // namespace broker
