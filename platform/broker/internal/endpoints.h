#pragma once

#include <string>
#include <vector>

#include "platform/broker/types.h"

namespace broker {

inline constexpr CORBA_UShort kFamilyIPv4 = 2;
inline constexpr CORBA_UShort kFamilyIPv6 = 23;

// A place to listen at.
struct Endpoint {
  // In omniORB's form, such as "giop:tcp:[::1]:6400".
  std::string Uri() const;

  std::string transport;
  // Empty for every address of both families.
  std::string host;
  // 0 lets the system choose.
  CORBA_UShort port = 0;
  CORBA_UShort family = kFamilyIPv4;
};

struct ListeningPlan {
  std::vector<Endpoint> endpoints;
  // Which addresses references name, in the form of omniORB's endPointPublish.
  std::string publish;
};

// From the properties as they are now. Raises CORBA_INITIALIZE for a port that is none.
ListeningPlan PlanListening();

}  // namespace broker
