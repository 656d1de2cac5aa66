#pragma once

#include <cstdint>

#include "platform/base/containers.h"
#include "platform/base/export.h"
#include "vekframework/AbstractNewServerHandler.h"

namespace Veklibhelper500 {

// The handler of job servers. Beside a service "X", such a server may list "X_Factory_": a factory
// for that service alone, to which its clients are then sent.
class VEK_API RZKServerHandler : public AbstractNewServerHandler {
 public:
  static constexpr char16_t RZK_QUERY_IDS[] =
      u"ZQ_SERVER_NAME, ZQ_SERVER_KIND, ZQ_SERVER_IOR, ZQ_DISABLED";
  static constexpr char16_t FACTORY_SUFFIX[] = u"_Factory_";
  static constexpr std::uint64_t FACTORY_SUFFIX_LENGTH = 9;

  RZKServerHandler();
  RZKServerHandler(const Nimbra500::ZQArray<int>& serverIndexes,
                   const Nimbra500::ZQArray<Comparator>& serverComparators,
                   const Nimbra500::ZQArray<int>& serviceIndexes,
                   const Nimbra500::ZQArray<Comparator>& serviceComparators);

  // Sends each server, in one call, the cookies of the managed services that live on it. It takes
  // the lock on the caches itself, and lets go of it before the calls. A server marked silent is
  // probed first (3 s); each question waits 20 s at most, or what is left of a keep-alive that a
  // call runs. A failure is only traced.
  void pingServers() override;

  // False if the server lists a factory for the spec's service but has not given it.
  bool getServerIOR(const BagPtr& server, const ServerSpecPtr& spec, Text& ior) override;

 protected:
  // The property that the spec's criteria name joins the select list, for good.
  Text getEffectiveQueryIDs(const ServerSpecPtr& spec) override;

  void addServices(BagPtr& server, const Text& cluster, const Text& serverName) override;

 private:
  void initialize();
};

}  // namespace Veklibhelper500
