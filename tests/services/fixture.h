#pragma once

#include <gmock/gmock.h>

#include <functional>
#include <future>
#include <optional>
#include <thread>

#include "support/captured_log.h"
#include "support/cluster/cluster.h"
#include "support/framework_failure.h"
#include "support/manual_clock.h"
#include "vekframework/ManagedService.h"
#include "vekframework/ServiceMgrFactory.h"

namespace services_test {

using namespace Nimbra500;
using namespace Veklibhelper500;
using namespace test_support;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;
using testing::UnorderedElementsAre;

using Text = SWCharString;

inline constexpr char16_t kKind[] = u"page";
inline constexpr char kExpired[] = "1 61300 Session has expired";

struct HelperFactory final : IManagedService::IHelperFactory {
  IManagedService::IStubHelper* createHelper() const override;

  bool isStateful = false;

  // Run before each request for a stub and before each narrow of one, with the session's write
  // lock parked, and as a stub is released.
  std::function<void()> beforeGetService;
  std::function<void()> beforeNarrow;
  std::function<void()> onRelease;

  mutable std::atomic<int> stubsReleased = 0;
};

// A central server, a user who has logged on there, and a client whose clock stands still. Every
// test also checks that no trace gives the user's secrets away.
class ServicesTest : public testing::Test {
 protected:
  void TearDown() override;

  static CSmartRefCountPtr<IServiceMgr> Manager() { return ServiceMgrFactory::getServiceMgr(); }

  // These prefer the server that they name, for as long as it works.
  ServerSpecPtr SpecOf(const Server& server, bool replace = true) const;
  static ServerSpecPtr CentralSpec(const Server& server);

  // The test service in the user's session.
  ManagedServicePtr Get(ServerSpecPtr spec, const Text& id = IManagedService::NO_ID);

  Logon LogOnAt(Server& server);

  CapturedLog log;
  ManualClock clock;
  std::vector<Logon> logons;
  Cluster cluster;
  Server& central = cluster.AddCentralServer();
  Logon logon = LogOnAt(central);
  HelperFactory helpers;
  std::optional<ServiceMgrFactoryInit> init{std::in_place};
};

std::string Narrow(WideText text);

// Holds the write side of the cache lock from another thread, as a load does, until `Release`,
// which first runs `beforeRelease` in that thread.
class HeldCache {
 public:
  explicit HeldCache(std::function<void()> beforeRelease = {});
  HeldCache(const HeldCache&) = delete;
  HeldCache& operator=(const HeldCache&) = delete;
  ~HeldCache() { Release(); }

  void Release();

 private:
  std::promise<void> m_released;
  std::thread m_holder;
};

// The name of the server that answers a call through the service's present stub.
std::string WhoAnswers(const ManagedServicePtr& service);

}  // namespace services_test
