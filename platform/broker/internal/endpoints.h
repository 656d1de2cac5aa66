#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/broker/types.h"

namespace broker {

inline constexpr CORBA_UShort kFamilyIPv4 = 2;
inline constexpr CORBA_UShort kFamilyIPv6 = 23;

// One end of a connection, or a place to listen at.
struct Endpoint {
  // To and from omniORB's form, such as "giop:tcp:[::1]:6400". A parsed name has family 0.
  std::string Uri() const;
  static std::optional<Endpoint> Parse(std::string_view uri);

  bool IsSsl() const { return transport == "ssl"; }

  std::string transport;
  // Empty for every address of both families.
  std::string host;
  // 0 lets the system choose.
  CORBA_UShort port = 0;
  CORBA_UShort family = kFamilyIPv4;
};

struct ListeningPlan {
  // One for each protocol and family that is served and that one of the `known` leads to.
  std::vector<Endpoint> Acceptors(std::vector<Endpoint> known) const;

  std::vector<Endpoint> endpoints;
  // Which addresses references name, in the form of omniORB's endPointPublish.
  std::string publish;
};

// From the properties as they are now. Raises CORBA_INITIALIZE for a port that is none.
ListeningPlan PlanListening();

}  // namespace broker
