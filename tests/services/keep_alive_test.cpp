#include <future>
#include <thread>

#include "services/fixture.h"
#include "vekframework/AbstractServerHandler.h"
#include "vekframework/SessionManager.h"
#include "vekframework/location/server_calls.h"
#include "vekframework/services/ServiceMgr.h"

namespace services_test {
namespace {

constexpr auto kTrace = CapturedLog::Kind::kTrace;

struct CountingHandler : AbstractServerHandler {
  void manageCache() override { ++agings; }
  void pingServers() override {
    ++pings;
    if (onPing) onPing();
  }

  std::atomic<int> agings = 0;
  std::atomic<int> pings = 0;
  std::function<void()> onPing;
};

class KeepAlive : public ServicesTest {
 protected:
  void StartScanner() {
    init.emplace(CParamLineArgs(u"-activescanner 1"));
    Manager()->addServerHandler(u"counted", handler);
    ASSERT_TRUE(clock.WaitForSleeper(120000));
  }

  // How often the sessions were pinged, the caches aged and the servers pinged.
  std::vector<int> Duties() const {
    return {static_cast<int>(log.Count(kTrace, "ping done")), handler->agings, handler->pings};
  }

  const CSmartRefCountPtr<CountingHandler> handler = MakeRef<CountingHandler>();
};

TEST_F(KeepAlive, EachDutyRunsOnceWhenItsIntervalHasPassed) {
  Manager()->addServerHandler(u"counted", handler);
  const ManagedServicePtr service = Get(CentralSpec(central));
  const std::pair<int, std::vector<int>> steps[] = {
      {60000, {0, 0, 0}}, {1, {1, 0, 0}},      {59999, {1, 0, 0}},
      {1, {1, 1, 0}},     {168299, {2, 2, 0}}, {1, {2, 2, 1}},
  };
  for (const auto& [milliseconds, duties] : steps) {
    clock.Advance(milliseconds);
    std::vector<std::jthread> callers;
    for (int i = 0; i < 4; ++i) callers.emplace_back([&] { service->pulse(); });
    callers.clear();
    EXPECT_EQ(Duties(), duties);
  }
}

TEST_F(KeepAlive, OnePingCarriesAllLiveSessionsAndMovesToAnotherMember) {
  Server& second = cluster.AddCentralServer();
  const Server& worker = cluster.AddServer("a", "page");
  const Text noLogons[] = {u"", u"quva:iiop://h;ZQ_SESSIONID=", u"quva:iiop://h",
                           SessionManager::getServerSession()->getUserURI()};
  for (const Text& uri : noLogons) {
    logon = {.sessionId = {}, .uri = uri, .token = {}};
    Get(SpecOf(worker));
  }
  ManagedServicePtr service;
  for (int i = 0; i < 3; ++i) {
    logon = LogOnAt(central);
    service = Get(SpecOf(worker));
  }
  Manager()->expireSessions(logons[1].uri);
  const auto liveIds =
      UnorderedElementsAre(Narrow(logons[2].sessionId), Narrow(logons[3].sessionId));

  clock.Advance(60001);
  service->pulse();
  ASSERT_TRUE(central.Await("PingEx"));
  EXPECT_THAT(central.Calls("PingEx").at(0).arguments, liveIds);
  EXPECT_EQ(cluster.Count("PingEx"), 1);

  central.Kill();
  clock.Advance(60001);
  service->pulse();
  ASSERT_TRUE(second.Await("PingEx"));
  EXPECT_THAT(second.Calls("PingEx").at(0).arguments, liveIds);

  // From now on the dead one is not tried first.
  const std::size_t failures = log.Count(kTrace, "catch exception when pinging");
  for (const int count : {2, 3}) {
    clock.Advance(60001);
    service->pulse();
    ASSERT_TRUE(second.Await("PingEx", count));
  }
  EXPECT_EQ(log.Count(kTrace, "catch exception when pinging"), failures);
}

// The sessions at the central servers that carry no silence mark are pinged first, before the
// bound of a ping run in a call can be spent on one that is silent.
TEST_F(KeepAlive, ARoundPingsTheSessionsOfUnmarkedServersFirst) {
  Server& second = cluster.AddCentralServer();
  Get(CentralSpec(central));
  logon = LogOnAt(second);
  const ManagedServicePtr service = Get(CentralSpec(second));
  // The marked one comes first by its name.
  const Server& marked = central.Name() < second.Name() ? central : second;
  const Server& unmarked = &marked == &central ? second : central;

  clock.Advance(60001);
  dynamic_cast<ServiceMgr&>(*Manager()).noteSilentServer(CentralSpec(marked));
  service->pulse();
  std::vector<std::string> pinged;
  for (const std::string& trace : log.Traces()) {
    if (trace.starts_with("pinging ") && trace.find("dxn") != std::string::npos) {
      pinged.push_back(trace);
    }
  }
  // The marked one's sessions then go to the other member.
  EXPECT_THAT(pinged, ElementsAre("pinging dxn " + unmarked.Name(),
                                  "pinging failover dxn " + unmarked.Name()));
}

// A call's pulse has one bound over all its pings. Those of the job servers that it left out have
// not gone: the next call's pulse sends them, and asks no handler whose pings went.
TEST_F(KeepAlive, AJobServerPingThatTheBoundKeptBackGoesAtTheNextPulse) {
  Server& job = cluster.AddServer("a", "rzk");
  const ManagedServicePtr service = Get(MakeRef<ServerSpec>(
      job.WideName(), u"rzk", central.WideName(), cluster.Alias(), Text(), true, true));
  service->setCookie(u"c1");
  // Its kind sorts before the job servers': it spends the whole bound.
  handler->onPing = [&] { clock.Advance(kPingTimeoutMs); };
  Manager()->addServerHandler(u"counted", handler);

  clock.Advance(ManagedSessions::PINGSERVERS_INTERVAL + 1);
  service->pulse();
  EXPECT_EQ(handler->pings, 1);
  EXPECT_EQ(job.Count("PingEx"), 0);

  clock.Advance(1);
  service->pulse();
  ASSERT_TRUE(job.Await("PingEx"));
  EXPECT_THAT(job.Calls("PingEx").at(0).arguments, ElementsAre("c1"));
  EXPECT_EQ(handler->pings, 1);

  // Nothing is owed now, and the next interval sends every ping again.
  handler->onPing = nullptr;
  clock.Advance(1);
  service->pulse();
  clock.Advance(ManagedSessions::PINGSERVERS_INTERVAL);
  service->pulse();
  ASSERT_TRUE(job.Await("PingEx", 2));
  EXPECT_EQ(handler->pings, 2);
}

TEST_F(KeepAlive, TheScannerRelievesTheCallersUntilItIsStopped) {
  StartScanner();
  const ManagedServicePtr service = Get(CentralSpec(central));
  clock.Advance(60001);
  service->pulse();
  EXPECT_THAT(Duties(), ElementsAre(0, 0, 0));

  clock.Advance(60000);
  ASSERT_TRUE(clock.WaitForSleeper(120000));
  EXPECT_THAT(Duties(), ElementsAre(1, 1, 0));
  EXPECT_TRUE(log.Traced("refresh cluster info"));

  const auto holder = Manager();
  init.reset();
  EXPECT_TRUE(log.Traced("Active scanner exits"));
  clock.Advance(60001);
  service->pulse();
  EXPECT_THAT(Duties(), ElementsAre(2, 1, 0));
}

TEST_F(KeepAlive, TheScannerOutlivesAFailedPass) {
  handler->onPing = [] { throw CORBA_TRANSIENT("scripted"); };
  StartScanner();
  for (const int count : {1, 2}) {
    clock.Advance(300000);
    ASSERT_TRUE(clock.WaitForSleeper(120000));
    EXPECT_EQ(log.Count(kTrace, "run(): CORBA system error: scripted"), count);
  }
}

TEST_F(KeepAlive, TheLastReleaseWaitsForAPassThatAsksForTheManager) {
  std::promise<void> entered, mayGoOn;
  handler->onPing = [&] {
    entered.set_value();
    mayGoOn.get_future().wait();
    EXPECT_TRUE(Manager());
  };
  StartScanner();
  clock.Advance(300000);
  entered.get_future().wait();

  auto released = std::async(std::launch::async, [&] { init.reset(); });
  EXPECT_EQ(released.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  mayGoOn.set_value();
  released.get();
  EXPECT_TRUE(log.Traced("Active scanner exits"));
}

TEST(Scanner, StartsOnlyForANumberOtherThanZero) {
  const std::pair<const char16_t*, bool> cases[] = {
      {u"", false}, {u"0", false}, {u"yes", false}, {u"65537", false}, {u"1", true}, {u"-3", true}};
  for (const auto& [value, starts] : cases) {
    CapturedLog log;
    ServiceMgrFactory::init(CParamLineArgs(Text(u"-activescanner ") + value));
    ServiceMgrFactory::release();
    EXPECT_EQ(log.Traced("Active scanner activated"), starts) << Narrow(value);
  }
}

}  // namespace
}  // namespace services_test
