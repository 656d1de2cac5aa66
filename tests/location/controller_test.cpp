#include <future>
#include <mutex>
#include <thread>

#include "location/fixture.h"
#include "platform/base/registry.h"
#include "support/manual_clock.h"
#include "vekframework/AbstractNewServerHandler.h"
#include "vekframework/core/recovery.h"

namespace location_test {
namespace {

// The cluster "@c" of "hub" and "two", with the page servers "a" and "b".
class Controller : public LocationTest {
 protected:
  Controller() {
    directory->AddCentralServer(u"hub", hub.ior);
    directory->AddCentralServer(u"two", two.ior);
    directory->AddServer(u"a", u"page", u"IOR:a");
    directory->AddServer(u"b", u"page", u"IOR:b");
  }

  static std::string Shown(const ServerSpecPtr& spec) {
    return Narrow(spec->getName() + u"/" + spec->getKind() + u"/" + spec->getDXN() + u"/" +
                  spec->getCluster());
  }

  // Each gives its result, and then the spec as it has left it.
  std::string Factory(ServerSpecPtr spec) {
    const Text ior = controller.getQUVAFactoryIOR(spec, u"");
    return Narrow(ior) + " " + Shown(spec);
  }
  std::string Validated(ServerSpecPtr spec) {
    const Text name = controller.validateServer(spec, u"");
    return Narrow(name) + " " + Shown(spec);
  }
  std::string Redirected(ServerSpecPtr spec) {
    controller.redirectServer(spec, u"");
    return Shown(spec);
  }

  static ServerSpecPtr InGroup(int groupMode) {
    return MakeRef<ServerSpec>(u"", u"page", u"hub", u"@c", true, 7, groupMode);
  }

  void LoadCluster() {
    Factory(Spec(u"", u"glt", u"hub", u""));
    directory->asked.clear();
  }

  // Every entry of the central server gets a pinger of its own at that port, as each asks for one.
  void FreezePinger(const Text& server, const test_support::SilentPort& frozen) {
    BagSet entries;
    dynamic_cast<AbstractServerHandler&>(*controller.getHandler(u"glt"))
        .getServers()
        ->bags(entries);
    int pinger = 0;
    for (const BagPtr& entry : entries) {
      if (ReadText(*entry, ZQ_SERVER) != server) continue;
      entry->SetProperty(AbstractNewServerHandler::SERVER_PINGER,
                         ToSWCharString(frozen.Reference("pinger" + std::to_string(pinger++))));
    }
  }

  ScriptedServer& hub = Start();
  ScriptedServer& two = Start();
};

TEST_F(Controller, AFactoryIsLookedUpOnceAndThenCached) {
  EXPECT_FALSE(controller.isServerKnown(Spec(u"a", u"page")));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Factory(Spec(u"a", u"page", u"HUB:6400", u"")), "IOR:a a/page/hub/@c");
  }
  EXPECT_TRUE(controller.isServerKnown(Spec(u"a", u"page")));

  // A failed server is no longer known, but whoever insists still gets it.
  controller.invalidateServer(Spec(u"a", u"page"));
  EXPECT_FALSE(controller.isServerKnown(Spec(u"a", u"page")));
  EXPECT_EQ(Factory(Spec(u"a", u"page")), "IOR:a a/page/hub/@c");
  EXPECT_THAT(directory->asked, ElementsAre("HUB/glt/", "hub/page/a"));

  controller.clearServerInfo(Spec(u"a", u"page"));
  directory->rows[2]->RemoveLocalProperty(ZQ_SERVER_IOR);
  EXPECT_EQ(Factory(Spec(u"a", u"page")), " a/page/hub/@c");
  EXPECT_THAT(log.Assertions(), ElementsAre("Failed to get the server IOR"));
}

TEST_F(Controller, TheSpecIsCompletedFromTheCentralServers) {
  EXPECT_EQ(Factory(Spec(u"", u"glt", u"two", u"")), Narrow(two.ior) + " two/glt/two/@c");
  EXPECT_EQ(Factory(Spec(u"b", u"", u"two", u"")), "IOR:b b/page/two/@c");
  EXPECT_THAT((Strings{Factory(Spec(u"a", u"page", u"")), Factory(Spec(u"a", u"page", u""))}),
              UnorderedElementsAre("IOR:a a/page/hub/@c", "IOR:a a/page/two/@c"));
}

TEST_F(Controller, AnAliasLeadsToAMemberThatLives) {
  test_support::ManualClock clock;
  UserCompanyRegistry(u"Enterprise\\DXNClusterMembers").WriteValue(u"@c", u"hub;two;");
  bootstrap->down = directory->down = {u"hub"};
  directory->rows[0]->SetProperty(ZQ_SERVER_IS_ALIVE, 0);
  EXPECT_EQ(Factory(Spec(u"a", u"page", u"@c", u"")), "IOR:a a/page/two/@c");

  clock.Advance(60001);
  controller.manageCache(false);
  EXPECT_THAT(Redirected(Spec(u"", u"page", u"@c", u"")), testing::EndsWith("/page/two/@c"));
}

TEST_F(Controller, EachDeadEndHasItsOwnError) {
  const auto wanting = [](const Text& name, const Text& kind, const Text& dxn,
                          const Text& cluster) {
    const auto spec = MakeRef<ServerSpec>(name, kind, dxn, cluster, u"ZQ_NAME = z", true);
    spec->setServiceName(u"Print");
    return spec;
  };
  EXPECT_EQ(FailureOf([&] { Factory(wanting(u"a", u"page", u"lost", u"")); }),
            "9 61307 All DXN are down (lost||glt|)");
  EXPECT_EQ(FailureOf([&] { Redirected(wanting(u"a", u"page", u"lost", u"")); }),
            "9 61307 All dxn are down (lost||glt|)");
  EXPECT_EQ(FailureOf([&] { Factory(wanting(u"a", u"page", u"", u"@x")); }),
            "5 61306 Failed to find a DXN using given cluster (|a|)");
  EXPECT_EQ(FailureOf([&] { Redirected(wanting(u"a", u"page", u"", u"@x")); }),
            "5 61306 Failed to find a DXN using given cluster, give up (|a|)");
  EXPECT_EQ(FailureOf([&] { Factory(wanting(u"a", u"page", u"hub", u"")); }),
            "2 61303 server not found (a)");
  EXPECT_EQ(FailureOf([&] { Redirected(wanting(u"a", u"page", u"hub", u"")); }),
            "19 65034 All servers hosting the specified service are down "
            "(hub||page|Print|ZQ_NAME = z)");
  EXPECT_EQ(FailureOf([&] { Validated(wanting(u"x", u"glt", u"x", u"@x")); }),
            "9 61307 Cannot find a server (x|@x|dxn|ZQ_NAME = z)");
  EXPECT_THAT(log.Assertions(), IsEmpty()) << "the lock was not given back";
}

TEST_F(Controller, AHostsHandlerTakesOverItsKind) {
  struct Picky : AbstractServerHandler {
    BagPtr selectServer(const BagSet&) override { return nullptr; }
    void manageCache() override { throw 1; }
  };
  EXPECT_EQ(controller.getHandler(u"page"), controller.getHandler(u""));
  EXPECT_NE(controller.getHandler(u"rzk"), controller.getHandler(u"RZK"));
  controller.addServerHandler(u"page", MakeRef<Picky>());
  controller.addServerHandler(u"glt", MakeRef<Picky>());

  EXPECT_EQ(FailureOf([&] { Factory(Spec(u"", u"page", u"hub", u"")); }),
            "18 65034 No server satisfied select criterion (hub|@c|page|)");
  EXPECT_EQ(FailureOf([&] { Validated(Spec(u"", u"page")); }),
            "18 61307 No server satisfied select criterion (hub|@c|page)");
  EXPECT_EQ(Redirected(Spec(u"", u"page", u"hub", u"")), "/page/hub/@c");

  controller.manageCache(false);
  EXPECT_THAT(log.Assertions(),
              ElementsAre("manageCache(): unknown exception", "manageCache(): unknown exception"));
}

TEST_F(Controller, APreferredGroupGivesWayAndAForcedOneDoesNot) {
  directory->rows.pop_back();
  EXPECT_EQ(Factory(InGroup(ServerSpec::GROUP_PREFERRED)), "IOR:a a/page/hub/@c");
  EXPECT_EQ(Redirected(InGroup(ServerSpec::GROUP_PREFERRED)), "a/page/hub/@c");
  EXPECT_EQ(Validated(InGroup(ServerSpec::GROUP_PREFERRED)), "a /page/hub/@c");
  controller.clearServerInfo(Spec(u"", u"page"));
  EXPECT_EQ(Validated(InGroup(ServerSpec::GROUP_PREFERRED)), "a a/page/hub/@c");

  EXPECT_THROW(Factory(InGroup(ServerSpec::GROUP_FORCED)), VEKFrameworkException);
  EXPECT_THROW(Redirected(InGroup(ServerSpec::GROUP_FORCED)), VEKFrameworkException);
  EXPECT_THROW(Validated(InGroup(ServerSpec::GROUP_FORCED)), VEKFrameworkException);
}

TEST_F(Controller, AFailedServerIsReplacedOnlyIfTheSpecAllows) {
  const auto onlyA = [] { return MakeRef<ServerSpec>(u"a", u"page", u"hub", u"@c", false); };
  EXPECT_EQ(Validated(onlyA()), "a a/page/hub/@c");

  controller.invalidateServer(onlyA());
  EXPECT_EQ(Validated(Spec(u"a", u"page")), "b a/page/hub/@c");
  EXPECT_THAT(directory->asked, ElementsAre("hub/page/"));
  EXPECT_EQ(FailureOf([&] { Validated(onlyA()); }), "9 61307 Cannot find a server (hub|@c|page|)");

  controller.clearServerInfo(Spec(u"b", u"page"));
  EXPECT_EQ(Validated(Spec(u"a", u"page")), "b b/page/hub/@c");
}

TEST_F(Controller, AnotherMemberStandsInForACentralServerThatIsDown) {
  test_support::ManualClock clock;
  LoadCluster();
  bootstrap->down = {u"hub"};
  directory->rows[0]->SetProperty(ZQ_SERVER_IOR, DeadIOR());
  const auto ageAll = [&] {
    clock.Advance(60001);
    controller.manageCache(false);
  };

  ageAll();
  EXPECT_EQ(Validated(Spec(u"hub", u"glt")), "two:6400 two/glt/two/@c");
  ageAll();
  EXPECT_EQ(Redirected(Spec(u"hub", u"glt")), "two/glt/two/@c");

  // Other kinds are cached under the member that answered, so the caller has to move there first.
  directory->down = {u"hub"};
  EXPECT_EQ(FailureOf([&] { Redirected(Spec(u"", u"page")); }), "2 61303 Failed to get IOR (hub)");
  EXPECT_TRUE(controller.isServerKnown(Spec(u"", u"page", u"two")));

  ageAll();
  directory->onFind = [](const ServerSpecPtr&) { throw CORBA_TRANSIENT("cut off"); };
  EXPECT_EQ(FailureOf([&] { Validated(Spec(u"hub", u"glt")); }),
            "9 61307 Cannot find a server (hub|@c|dxn|)");
  EXPECT_EQ(FailureOf([&] { Redirected(Spec(u"hub", u"glt")); }),
            "2 61303 Failed to get IOR (hub)");
  EXPECT_EQ(log.Count(CapturedLog::Kind::kTrace, "cut off"), 2u);
}

TEST_F(Controller, ARedirectRotatesUnlessTheNamedServerIsPreferred) {
  const auto request = [](bool preferred) {
    return MakeRef<ServerSpec>(u"a", u"page", u"hub", true, preferred);
  };
  EXPECT_THAT((Strings{Redirected(request(false)), Redirected(request(false))}),
              UnorderedElementsAre("a/page/hub/@c", "b/page/hub/@c"));
  EXPECT_THAT((Strings{Redirected(request(true)), Redirected(request(true))}),
              testing::Each("a/page/hub/@c"));
  controller.invalidateServer(Spec(u"a", u"page"));
  EXPECT_EQ(Redirected(request(true)), "b/page/hub/@c");
}

TEST_F(Controller, WhatAnotherThreadCachedMeanwhileIsNotFetchedAgain) {
  LoadCluster();
  const std::function<void(ServerSpecPtr)> operations[] = {[&](auto spec) { Factory(spec); },
                                                           [&](auto spec) { Validated(spec); },
                                                           [&](auto spec) { Redirected(spec); }};
  for (const auto& operation : operations) {
    controller.clearServerInfo(Spec(u"", u"page"));
    directory->asked.clear();
    manager->beforeWriting = [&] { std::jthread([&] { Factory(Spec(u"a", u"page")); }); };
    operation(Spec(u"a", u"page"));
    EXPECT_THAT(directory->asked, ElementsAre("hub/page/a"));
  }
}

TEST_F(Controller, LookUpsHoldWhileTheCachesAndDirectoriesChange) {
  directory->rows[2]->SetProperty(ZQ_SERVER_IOR, Start().ior);
  directory->rows[3]->SetProperty(ZQ_SERVER_IOR, Start().ior);
  directory->AddServer(u"job", u"rzk", Start({u"Print"}).ior);
  const std::function<void()> duties[] = {[&] { Factory(Spec(u"", u"page", u"hub", u"")); },
                                          [&] { Validated(Spec(u"a", u"page")); },
                                          [&] {
                                            const ServerSpecPtr spec = Spec(u"", u"rzk");
                                            spec->setServiceName(u"Print");
                                            EXPECT_EQ(Redirected(spec), "job/rzk/hub/@c");
                                            controller.pingServers();
                                          },
                                          // Only the server asked for fails: "b" stays to
                                          // take its place. Had both failed, a failure heard
                                          // after a load's probes would rightly outweigh
                                          // their answers, and leave no server to find.
                                          [&] {
                                            controller.invalidateServer(Spec(u"a", u"page"));
                                            controller.clearServerInfo(Spec(u"", u"rzk"));
                                            controller.manageCache(true);
                                          },
                                          [&] {
                                            const auto fresh = MakeRef<ScriptedDirectory>();
                                            fresh->rows = directory->rows;
                                            controller.setDirectory(fresh);
                                          }};
  {
    std::vector<std::jthread> threads;
    for (const auto& duty : duties) {
      threads.emplace_back([&] {
        for (int i = 0; i < 50; ++i) EXPECT_EQ(FailureOf(duty), "no failure");
      });
    }
  }
  EXPECT_THAT(log.Assertions(), IsEmpty());
}

TEST_F(Controller, OnlyTheScannerReloadsTheClusters) {
  test_support::ManualClock clock;
  LoadCluster();
  ZQArray<Text> members = {u"stale"};
  clock.Advance(60001);
  controller.manageCache(false);
  EXPECT_FALSE(controller.getFailoverDXNs(Spec(u"", u"page"), true, members));
  EXPECT_THAT(members, IsEmpty());
  EXPECT_TRUE(controller.getFailoverDXNs(Spec(u"", u"page"), false, members));

  controller.manageCache(true);
  EXPECT_TRUE(controller.getFailoverDXNs(Spec(u"", u"page"), true, members));
  EXPECT_THAT(members, ElementsAre(u"hub:6400", u"two:6400"));
  EXPECT_THAT(directory->asked, ElementsAre("hub/glt/"));
}

TEST_F(Controller, APingMovesOnUntilAMemberAnswers) {
  ScriptedServer& zed = Start();
  directory->AddCentralServer(u"zed", zed.ior);
  resolver.Add("hub", {"10.0.0.1"});
  LoadCluster();

  const auto ping = [&](const Text& dxn, const SeqSessionIds& ids = {u"1", u"2"}) {
    log.Clear();
    ServerController::MovedSessions moved = {{u"stale", u"stale"}};
    controller.ping(dxn, ids, moved);
    std::string shown;
    for (const auto& [id, member] : moved) shown += Narrow(id + u">" + member + u" ");
    return shown + "failures: " +
           std::to_string(log.Count(CapturedLog::Kind::kTrace, "ping(): catch exception"));
  };
  EXPECT_EQ(ping(u"hub"), "failures: 0");
  EXPECT_EQ(ping(u"hub", {}), "failures: 0");
  EXPECT_EQ(ping(u""), "failures: 0");
  EXPECT_EQ(ping(u"unknown"), "failures: 0");
  EXPECT_EQ(ping(u"hub:abc"), "failures: 1");
  hub.pinger->fails = true;
  EXPECT_EQ(ping(u"hub"), "1>two:6400 2>two:6400 failures: 1");
  two.pinger->fails = true;
  EXPECT_EQ(ping(u"hub", {u"3"}), "3>zed:6400 failures: 2");
  zed.pinger->fails = true;
  EXPECT_EQ(ping(u"hub"), "failures: 3");

  EXPECT_THAT(hub.pinger->pings, ElementsAre("1,2"));
  EXPECT_THAT(two.pinger->pings, ElementsAre("1,2"));
  EXPECT_THAT(zed.pinger->pings, ElementsAre("3"));
}

// Its sessions would wait for a whole time-out: the members come first, and it only if none
// answers.
TEST_F(Controller, ASilentCentralServerIsPingedLast) {
  LoadCluster();
  controller.markSilent(MakeRef<ServerSpec>(u"hub", u"glt", u"hub"));
  ServerController::MovedSessions moved;
  controller.ping(u"hub", {u"1"}, moved);
  EXPECT_THAT(moved, ElementsAre(testing::Pair(u"1", u"two:6400")));

  two.pinger->fails = true;
  controller.ping(u"hub", {u"2"}, moved);
  EXPECT_THAT(moved, IsEmpty());
  EXPECT_THAT(hub.pinger->pings, ElementsAre("2"));
  EXPECT_THAT(two.pinger->pings, ElementsAre("1"));
}

// A load asks its directories with the cache lock let go: the keep-alive's mark, a look-up and the
// ageing of the caches do not wait for a central server that is slow to answer. Another caller of
// the same load waits for its outcome, and the load is made once.
TEST_F(Controller, NoCacheLockIsHeldWhileADirectoryIsAsked) {
  std::promise<void> isAsked, mayAnswer;
  const std::shared_future<void> answer = mayAnswer.get_future().share();
  std::once_flag first;
  directory->onFind = [&](const ServerSpecPtr&) {
    std::call_once(first, [&] {
      isAsked.set_value();
      answer.wait();
    });
  };
  auto load =
      std::async(std::launch::async, [&] { return Factory(Spec(u"a", u"page", u"hub", u"")); });
  isAsked.get_future().wait();

  auto others = std::async(std::launch::async, [&] {
    controller.markSilent(MakeRef<ServerSpec>(u"b", u"page", u"", u""));
    controller.isServerKnown(Spec(u"a", u"page"));
    controller.manageCache(false);
  });
  EXPECT_EQ(others.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  auto sameLoad =
      std::async(std::launch::async, [&] { return Factory(Spec(u"a", u"page", u"hub", u"")); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  mayAnswer.set_value();

  EXPECT_EQ(load.get(), "IOR:a a/page/hub/@c");
  EXPECT_EQ(sameLoad.get(), "IOR:a a/page/hub/@c");
  EXPECT_EQ(std::ranges::count(directory->asked, "hub/glt/"), 1);
}

// A load may ask a silent server for a whole time-out, and learns of the mark at once.
TEST_F(Controller, ASilentServerIsMarkedBeforeTheWaitForTheCacheLock) {
  LoadCluster();
  auto& central = dynamic_cast<AbstractServerHandler&>(*controller.getHandler(u"glt"));
  bool isMarkedFirst = false;
  manager->beforeWriting = [&] { isMarkedFirst = central.hasSilenceMark(u"two:6400"); };
  controller.markSilent(MakeRef<ServerSpec>(u"two", u"glt", u"two"));
  EXPECT_TRUE(isMarkedFirst);
}

// A frozen central server still accepts connections: without a bound, the question whether its
// pinger is one would wait for the process's whole time-out, and the next ping would ask it first
// again.
TEST_F(Controller, APingThatTimesOutIsBoundedAndMarksTheCentralServer) {
  LoadCluster();
  const test_support::SilentPort frozen;
  FreezePinger(u"hub:6400", frozen);

  ServerController::MovedSessions moved;
  controller.ping(u"hub", {u"1"}, moved);
  EXPECT_THAT(moved, ElementsAre(testing::Pair(u"1", u"two:6400")));
  EXPECT_TRUE(controller.hasSilenceMark(MakeRef<ServerSpec>(u"hub", u"glt", u"hub")));
  controller.ping(u"hub", {u"2"}, moved);
  EXPECT_THAT(two.pinger->pings, ElementsAre("1", "2"));
}

// A member already marked silent is probed before its pinger is asked: one that is still frozen, or
// cut off, costs the ping a probe's wait, not the question's 20 s for each connection.
TEST_F(Controller, AMemberMarkedSilentIsProbedBeforeItsPingerIsAsked) {
  LoadCluster();
  const test_support::SilentPort frozen;
  FreezePinger(u"hub:6400", frozen);
  FreezePinger(u"two:6400", frozen);
  controller.markSilent(MakeRef<ServerSpec>(u"hub", u"glt", u"hub"));
  controller.markSilent(MakeRef<ServerSpec>(u"two", u"glt", u"two"));

  ServerController::MovedSessions moved;
  const auto start = std::chrono::steady_clock::now();
  controller.ping(u"hub", {u"1"}, moved);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  EXPECT_THAT(moved, IsEmpty());
}

// A ping under a bound ends with it, however many members it asks: each wait gets what is left of
// the bound, and a member whose wait the bound cut below a probe's is not marked for letting it
// pass.
TEST_F(Controller, APingEndsWithItsBoundAndMarksOnlyAMemberGivenAProbesWait) {
  LoadCluster();
  const test_support::SilentPort frozen;
  FreezePinger(u"hub:6400", frozen);
  FreezePinger(u"two:6400", frozen);
  for (const auto& [budget, marks] : {std::pair{1500, 0U}, std::pair{4000, 1U}}) {
    ServerController::MovedSessions moved;
    const auto start = std::chrono::steady_clock::now();
    {
      const RecoveryDeadline bound{STimeSpan(budget)};
      controller.ping(u"hub", {u"1"}, moved);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(budget + 1000));
    EXPECT_THAT(moved, IsEmpty());
    EXPECT_EQ(manager->silenced.size(), marks) << "with a bound of " << budget << " ms";
  }
}

// A round pings the sessions of each central server in turn: the one that let the ping of the first
// pass is not asked again for its own sessions.
TEST_F(Controller, AMemberThatLetsAPingPassIsNotAskedAgainInTheSameRound) {
  LoadCluster();
  const test_support::SilentPort frozen;
  FreezePinger(u"hub:6400", frozen);
  two.pinger->fails = true;
  ServerController::PingRound round;
  ServerController::MovedSessions moved;
  controller.ping(u"two", {u"1"}, moved, round);
  controller.ping(u"hub", {u"2"}, moved, round);
  EXPECT_THAT(moved, IsEmpty());
  EXPECT_EQ(manager->silenced.size(), 1u);
}

// Each of its names is a member of the cluster, with a reference of its own to the frozen pinger.
TEST_F(Controller, AFrozenMemberWithSeveralNamesLetsAFailOverPingWaitOnce) {
  resolver.Add("hub", {"10.0.0.1", "10.0.0.2"});
  LoadCluster();
  const test_support::SilentPort frozen;
  FreezePinger(u"hub:6400", frozen);

  two.pinger->fails = true;
  ServerController::MovedSessions moved;
  controller.ping(u"two", {u"1"}, moved);
  EXPECT_THAT(moved, IsEmpty());
  EXPECT_EQ(manager->silenced.size(), 1u);
}

}  // namespace
}  // namespace location_test
