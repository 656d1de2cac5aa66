// Unmanaged and administration services.

#include <future>

#include "idl/ImplServ.h"
#include "platform/base/clock_control.h"
#include "services/fixture.h"
#include "support/descriptor_limit.h"
#include "support/temp_registry.h"
#include "support/wait.h"
#include "vekframework/core/recovery.h"
#include "vekframework/core/session_id_mask.h"
#include "vekframework/services/ServiceMgr.h"

namespace services_test {
namespace {

class Unmanaged : public ServicesTest {
 protected:
  CORBA_Object_var Ask(ServerSpecPtr spec) {
    return Manager()->getUnmanagedService(u"Session", spec, logon.uri);
  }

  ZQSet<Text> Services(const Server& server, bool adminOnly) {
    ZQSet<Text> names{u"before"};
    ServerSpecPtr spec = &server == &central ? CentralSpec(server) : SpecOf(server);
    Manager()->getAdminServices(spec, logon.uri, adminOnly, names);
    return names;
  }

  // The shortest that the library allows, 30 s, for the tests that wait out what is shorter.
  void UseShortestTimeout() {
    WriteShortestTimeout();
    init.reset();
    init.emplace();
  }

  Server& worker = cluster.AddServer("a", "page");
};

TEST_F(Unmanaged, OnlyACentralServerIsShownTheSession) {
  EXPECT_TRUE(Ask(SpecOf(worker)));
  EXPECT_TRUE(Ask(CentralSpec(central)));
  Services(worker, true);
  Services(central, true);
  for (const std::string call : {"newService:Session", "newService:VEKAdministrator"}) {
    EXPECT_EQ(worker.Calls(call).at(0).arguments.at(1), "");
    EXPECT_EQ(central.Calls(call).at(0).arguments.at(1), Narrow(logon.uri));
  }
}

TEST_F(Unmanaged, OnlyFailuresOfTheTransportAreRetried) {
  const struct {
    Fault fault;
    const char* outcome;
    int requests;
  } cases[] = {
      {Fault::Raise("TRANSIENT"), "no failure", 2},
      {Fault::Raise("COMM_FAILURE").Times(2), "no failure", 3},
      {Fault::Raise("TRANSIENT").Times(3), "5 61306 ", 3},
      {Fault::Refuse("full"), "5 61306 full", 1},
  };
  for (Server* server : {&worker, &central}) {
    const ServerSpecPtr spec = server == &worker ? SpecOf(worker) : CentralSpec(central);
    for (const auto& each : cases) {
      SCOPED_TRACE(server->Name() + " " + each.fault.text);
      server->ForgetCalls();
      server->Script("newService:Session", each.fault);
      EXPECT_THAT(FailureOf([&] { Ask(spec); }), StartsWith(each.outcome));
      EXPECT_EQ(server->Count("newService:Session"), each.requests);
    }
    server->Script("newService:Session", Fault::Raise("BAD_PARAM"));
    EXPECT_THROW(Ask(spec), CORBA_BAD_PARAM);
  }
}

TEST_F(Unmanaged, ASilentOrWithdrawnFactoryIsNotAskedAgainNorChosen) {
  int round = 0;
  for (const char* failure : {"NO_RESPONSE", "OBJECT_NOT_EXIST"}) {
    SCOPED_TRACE(failure);
    const std::string kind = "kind" + std::to_string(round++);
    Server& failing = cluster.AddServer("failing" + kind, kind);
    const Server& spare = cluster.AddServer("spare" + kind, kind);
    const auto anyOfTheKind = [&] {
      return MakeRef<ServerSpec>(u"", ToSWCharString(kind), central.WideName());
    };
    Get(anyOfTheKind(), IManagedService::NEW_ID);

    failing.ForgetCalls();
    failing.Script("newService:Session", Fault::Raise(failure).Always());
    EXPECT_ANY_THROW(
        Ask(MakeRef<ServerSpec>(failing.WideName(), ToSWCharString(kind), central.WideName())));
    EXPECT_EQ(failing.Count("newService:Session"), 1);
    for (int request = 0; request < 4; ++request) {
      EXPECT_EQ(WhoAnswers(Get(anyOfTheKind(), IManagedService::NEW_ID)), spare.Name());
    }
    EXPECT_EQ(failing.Count("newService:Session"), 1);
  }
}

// Its process runs on and its central server lists it, but its factory is gone, and so is the
// object that a probe asks. Nothing in this process chooses it again.
TEST_F(Unmanaged, AFactoryWithdrawnFromItsRunningProcessIsNotChosenAgain) {
  Server& withdrawn = cluster.AddServer("withdrawn", "kindw");
  const Server& spare = cluster.AddServer("spare", "kindw");
  const auto anyOfTheKind = [&] { return MakeRef<ServerSpec>(u"", u"kindw", central.WideName()); };
  Get(anyOfTheKind(), IManagedService::NEW_ID);

  withdrawn.Withdraw();
  EXPECT_ANY_THROW(Ask(MakeRef<ServerSpec>(withdrawn.WideName(), u"kindw", central.WideName())));
  log.Clear();
  for (int request = 0; request < 4; ++request) {
    EXPECT_EQ(WhoAnswers(Get(anyOfTheKind(), IManagedService::NEW_ID)), spare.Name());
  }
  EXPECT_FALSE(log.Traced("pick server:withdrawn"));
}

// A request that waited for the cache's lock while another thread found its server silent fails as
// that one did, at once, rather than wait out the same time-out. One marked before the request
// began is asked, since it may be the last one left and have woken up.
TEST_F(Unmanaged, AServerFoundSilentWhileTheRequestWaitedIsNotAsked) {
  EXPECT_TRUE(Ask(SpecOf(worker)));
  worker.ForgetCalls();
  log.Clear();
  auto& manager = dynamic_cast<ServiceMgr&>(*Manager());

  HeldCache load([&] { manager.noteSilentServer(SpecOf(worker)); });
  // It ends as a time-out would.
  auto request = std::async(std::launch::async, [&] {
    try {
      Ask(SpecOf(worker));
    } catch (const CORBA_NO_RESPONSE& failure) {
      return std::string(failure.reason());
    }
    return std::string("an answer");
  });
  const bool isWaiting =
      log.WaitFor(CapturedLog::Kind::kTrace, "getUnmanagedService:: svc = Session");
  load.Release();
  ASSERT_TRUE(isWaiting);
  EXPECT_THAT(request.get(), HasSubstr("found silent"));
  EXPECT_EQ(worker.Count("newService:Session"), 0);

  EXPECT_TRUE(Ask(SpecOf(worker)));
  EXPECT_EQ(worker.Count("newService:Session"), 1);
}

TEST_F(Unmanaged, AProcessWithoutDescriptorsSaysSoAndBlamesNoServer) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "The sanitizers open descriptors of their own to check what the library does.";
#endif
  EXPECT_TRUE(Ask(CentralSpec(central)));  // Its connection stays open, and is reused.
  std::string failure;
  {
    const NoDescriptorLeft limit;
    failure = FailureOf([&] { Ask(SpecOf(worker)); });
  }
  EXPECT_EQ(failure, "13 61314 no file descriptor is left (a|no file descriptor is left)");
  EXPECT_TRUE(Ask(SpecOf(worker)));
}

TEST_F(Unmanaged, ARestartedServerIsFoundAtItsNewAddress) {
  Ask(SpecOf(worker));
  worker.Restart();
  EXPECT_TRUE(Ask(SpecOf(worker)));
}

TEST_F(Unmanaged, AnExtendedFactorysCookieLeadsBackToTheInstance) {
  Server& extended = cluster.AddServer("b", "page", {.extendedFactory = true});
  const ServerSpecPtr spec = SpecOf(extended);
  spec->setCookie(IManagedService::LB_ID);
  Ask(spec);
  EXPECT_EQ(spec->getCookie(), u"b#1");
  Ask(spec);

  const auto calls = extended.Calls("newServiceEx");
  EXPECT_EQ(calls.at(0).arguments.at(2), "");
  EXPECT_EQ(calls.at(1).arguments.at(2), "b#1");
}

TEST_F(Unmanaged, AServerWithoutAFactoryGivesNothing) {
  const CORBA_String_var ior = Manager()->getORB()->object_to_string(Ask(SpecOf(worker)));
  cluster.List("odd", "other", ior.in());
  auto spec = MakeRef<ServerSpec>(u"odd", u"other", central.WideName());
  EXPECT_FALSE(Ask(spec));

  ZQSet<Text> names;
  for (const bool adminOnly : {false, true}) {
    EXPECT_THAT(FailureOf([&] { Manager()->getAdminServices(spec, {}, adminOnly, names); }),
                AllOf(StartsWith("6 61309"), EndsWith("|odd|" + central.Name() + ")")));
  }
}

TEST_F(Unmanaged, AServerIsAskedForItsServicesOnce) {
  EXPECT_THAT(Services(worker, false),
              UnorderedElementsAre(u"Session", u"Pinger", u"VEKAdministrator", u"ServerAdmin"));
  cluster.ForgetCalls();
  EXPECT_THAT(Services(worker, true), UnorderedElementsAre(u"before", u"ServerAdmin"));
  EXPECT_EQ(cluster.Count(), 0);
}

// Each ask makes an administrator at the server: callers that come while one is asked wait for its
// answer, which serves them all.
TEST_F(Unmanaged, CallersWhoComeTogetherAskTheAdministratorOnce) {
  worker.Script("Administrator.getServices", Fault::Hang());
  auto first = std::async(std::launch::async, [&] { return Services(worker, true); });
  ASSERT_TRUE(worker.Await("Administrator.getServices"));

  // Within a recovery's deadline, its wait for the other's answer is one that the clock sees.
  const std::size_t sleepers = ClockControl::PendingWaits().size();
  auto second = std::async(std::launch::async, [&] {
    const RecoveryDeadline deadline(RecoveryBudget());
    return Services(worker, true);
  });
  EXPECT_TRUE(WaitUntil([&] {
    return worker.Count("newService") > 1 || ClockControl::PendingWaits().size() > sleepers;
  }));
  worker.Heal();
  for (auto* caller : {&first, &second}) {
    EXPECT_THAT(caller->get(), UnorderedElementsAre(u"before", u"ServerAdmin"));
  }
  EXPECT_EQ(worker.Count("newService"), 1);
}

// One whose own time passes first fails as its own ask would, and is not given a list without the
// administration services.
TEST_F(Unmanaged, ACallerWhoseTimePassesWhileAnotherAsksTheAdministratorTimesOut) {
  worker.Script("Administrator.getServices", Fault::Hang());
  auto first = std::async(std::launch::async, [&] { return Services(worker, true); });
  ASSERT_TRUE(worker.Await("Administrator.getServices"));

  auto second = std::async(std::launch::async, [&] {
    const RecoveryDeadline deadline(STimeSpan(1000));
    return Services(worker, true);
  });
  ASSERT_TRUE(clock.WaitForSleeper(1000));
  clock.Advance(1000);
  EXPECT_THROW(second.get(), CORBA_NO_RESPONSE);
  worker.Heal();
  EXPECT_THAT(first.get(), UnorderedElementsAre(u"before", u"ServerAdmin"));
  EXPECT_EQ(worker.Count("newService"), 1);
  EXPECT_FALSE(log.Asserted("at least one admin service"));
}

// The lists of a server that hangs end within the 20 s that the library gives each of its own
// questions to a factory, not the call time-out of 30 s here. About 40 s.
TEST_F(Unmanaged, AServerThatHangsWhileItListsItsServicesIsWaitedForBoundedly) {
  UseShortestTimeout();
  for (const auto& [operation, adminOnly] :
       {std::pair{"getServices", false}, std::pair{"Administrator.getServices", true}}) {
    worker.Script(operation, Fault::Hang());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(Services(worker, adminOnly), CORBA_NO_RESPONSE) << operation;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(23)) << operation;
    worker.Heal();
  }
  EXPECT_TRUE(Services(worker, false).contains(u"ServerAdmin"));
}

// A central server that hangs once it has answered a load's query keeps the load, and the request
// that waits for it, for the 20 s that the release of its store is given, not a call time-out.
TEST_F(Unmanaged, AStoreWhoseReleaseHangsKeepsTheLoadBoundedly) {
  UseShortestTimeout();
  central.Script("InfoStore.free", Fault::Hang());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(Ask(SpecOf(worker)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(23));
  central.Heal();
}

TEST_F(Unmanaged, AFailedListingOfServicesIsNotRemembered) {
  const Server& plain = cluster.AddServer("b", "page", {.adminServices = {}});
  EXPECT_THAT(Services(plain, false), UnorderedElementsAre(u"Session", u"Pinger"));
  EXPECT_TRUE(log.Asserted("at least one admin service"));

  const std::tuple<const char*, Fault, const char*> cases[] = {
      {"getServices", Fault::Refuse("no"), "6 61309 no"},
      {"newService", Fault::Refuse("no"), "5 61306 no"},
      {"Administrator.getServices", Fault::Abuse(7, "no"), "0 61304 no"},
      {"newService", Fault::Answer(Fault::kNil), "no failure"},
      {"newService", Fault::Answer(Fault::kOtherInterface), "no failure"},
  };
  for (const auto& [operation, fault, outcome] : cases) {
    worker.Script(operation, fault);
    EXPECT_THAT(FailureOf([&] { Services(worker, true); }), StartsWith(outcome));
  }
  EXPECT_TRUE(Services(worker, true).contains(u"ServerAdmin"));
}

TEST(Traces, HideTheSessionIdAndNothingElse) {
  EXPECT_EQ(MaskSessionId(u"quva:iiop://h;A=1;zq_sessionid=x=%3By;B=2;ZQ_SESSIONID=z"),
            u"quva:iiop://h;A=1;zq_sessionid=***;B=2;ZQ_SESSIONID=***");
  EXPECT_EQ(MaskSessionId(u"quva:iiop://;S2SDSCVRY=true"), u"quva:iiop://;S2SDSCVRY=true");
}

}  // namespace
}  // namespace services_test
