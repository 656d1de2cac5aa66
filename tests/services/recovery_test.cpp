// Re-validation after a server or the central server has died. The relogon is a scripted one.

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>

#include "idl/VEK.h"
#include "services/fixture.h"
#include "support/temp_registry.h"
#include "support/wait.h"
#include "vekframework/services/ManagedSession.h"
#include "vekframework/services/ServiceMgr.h"
#include "vekframework/services/relogon.h"

namespace services_test {
namespace {

class Recovery : public ServicesTest {
 protected:
  // Runs before each relogon, and may refuse it. Attempts count from 1.
  using Refusals = std::function<void(char server, std::size_t attempt)>;

  Recovery() {
    InstallRelogon([this] { return RelogonPtr(MakeRef<Relogon>(*this)); });
  }
  ~Recovery() override { InstallRelogon(nullptr); }

  Server& AddMember() { return *members.emplace_back(&cluster.AddCentralServer()); }

  [[noreturn]] static void Refuse(std::int16_t code, const Text& details = {}) {
    VEK_vek_abuse refusal;
    refusal.errCode = code;
    refusal.details = details.c_str();
    throw refusal;
  }

  // Holds the first run of one of a helper's steps (its request for a stub, or the narrow of one),
  // with the session's lock parked, until `Release`.
  class HeldStep {
   public:
    using Step = std::function<void()> HelperFactory::*;
    HeldStep(HelperFactory& helpers, Step step) : m_step(helpers.*step) {
      m_step = [this] {
        std::call_once(m_first, [this] {
          m_isHeld.set_value();
          m_mayGoOn.wait();
        });
      };
    }
    HeldStep(const HeldStep&) = delete;
    HeldStep& operator=(const HeldStep&) = delete;
    ~HeldStep() { m_step = nullptr; }

    void Release() { m_release.set_value(); }

   private:
    std::function<void()>& m_step;
    std::promise<void> m_release;
    std::shared_future<void> m_mayGoOn = m_release.get_future().share();
    std::once_flag m_first;
    std::promise<void> m_isHeld;

   public:
    std::future<void> isHeld = m_isHeld.get_future();
  };
  static constexpr HeldStep::Step kHelperSteps[] = {&HelperFactory::beforeGetService,
                                                    &HelperFactory::beforeNarrow};

  std::vector<Server*> members{&central};
  std::string attempts;  // "A" for the first central server, and so on.
  Refusals refuse;

 private:
  struct Relogon : IRelogon {
    explicit Relogon(Recovery& test) : m_test(test) {}

    void logonWithToken(const Text& dxn, const Text&, Text& uri, Text& newToken) override {
      const auto member = std::ranges::find(m_test.members, dxn, &Server::WideName);
      m_test.attempts += static_cast<char>('A' + (member - m_test.members.begin()));
      if (m_test.refuse) m_test.refuse(m_test.attempts.back(), m_test.attempts.size());
      const Logon renewed = m_test.LogOnAt(**member);
      uri = renewed.uri;
      newToken = renewed.token;
    }

    Recovery& m_test;
  };
};

TEST_F(Recovery, AServiceMovesToAnotherServerIfItMay) {
  Server& a = cluster.AddServer("a", "page");
  cluster.AddServer("b", "page");
  const ManagedServicePtr movable = Get(SpecOf(a));
  const ManagedServicePtr pinned = Get(SpecOf(a, false), u"pinned");

  a.Kill();
  movable->markFailedState();
  movable->reValidate();
  EXPECT_EQ(WhoAnswers(movable), "b");
  EXPECT_EQ(movable->getFailoverTicket(), 1);
  EXPECT_EQ(movable->getSvr()->GetServerPreference(), ServerSpec::SERVER_UNSPECIFIED);
  EXPECT_EQ(attempts, "");

  EXPECT_THAT(FailureOf([&] { pinned->reValidate(); }), StartsWith("9 61307"));
  EXPECT_TRUE(pinned->isSuspended());
  EXPECT_EQ(pinned->GetRefCount(), 1);
  EXPECT_EQ(attempts, "A");  // The second failure is laid at the central server's door.

  a.Restart();
  pinned->reValidate();
  EXPECT_EQ(WhoAnswers(pinned), "a");
  EXPECT_EQ(pinned->getFailoverTicket(), 1);
}

TEST_F(Recovery, AStatefulServiceDiesWithItsServer) {
  Server& a = cluster.AddServer("a", "page");
  cluster.AddServer("b", "page");
  const ManagedServicePtr movable = Get(SpecOf(a));
  const ManagedServicePtr pinned = Get(SpecOf(a, false), u"pinned");
  helpers.isStateful = true;
  const ManagedServicePtr used = Get(SpecOf(a), u"used");
  const ManagedServicePtr invalid = Get(SpecOf(a), u"invalid");
  const ManagedServicePtr bystander = Get(SpecOf(a), u"bystander");

  EXPECT_EQ(FailureOf([&] { used->reValidate(); }), "10 61301  (a)");
  used->reValidate();
  EXPECT_TRUE(used->isDead());

  // One that has lost its stub without failing may get another, but only from the same server.
  invalid->invalidate();
  invalid->reValidate();
  EXPECT_EQ(WhoAnswers(invalid), "a");

  a.Kill();
  invalid->invalidate();
  EXPECT_THAT(FailureOf([&] { invalid->reValidate(); }), StartsWith("10 61301 "));
  for (const ManagedServicePtr* service : {&used, &invalid, &bystander}) {
    EXPECT_TRUE((*service)->isDead());
    EXPECT_EQ((*service)->GetRefCount(), 1);
  }
  EXPECT_TRUE(pinned->isSuspended());
  EXPECT_EQ(movable->getState(), ManagedService::OK);
}

TEST_F(Recovery, TheSessionFollowsItsUserToAnotherCentralServer) {
  Server& second = AddMember();
  const ManagedServicePtr service = Get(CentralSpec(central));
  const ManagedServicePtr other = Get(CentralSpec(central), u"other");

  central.Kill();
  service->reValidate();
  EXPECT_EQ(attempts, "B");
  EXPECT_EQ(WhoAnswers(service), second.Name());
  EXPECT_EQ(service->getURI(), logons.back().uri);
  EXPECT_EQ(service->getToken(), logons.back().token);
  EXPECT_EQ(other->getDXN(), second.WideName());
  EXPECT_EQ(other->getSvr()->getName(), second.WideName());

  Manager()->expireSessions(service->getURI());
  EXPECT_THAT(FailureOf([&] { other->checkState(); }), StartsWith(kExpired));
}

// A recovery that waited while another found no central server, only because that one's time ran
// out at the dead member, makes its own with the time it has, and reaches the other member.
TEST_F(Recovery, ARecoveryWithTimeLeftGoesOnWhereTheOneItWaitedOnRanOutOfTime) {
  const Server& second = AddMember();
  const ManagedServicePtr service = Get(CentralSpec(central));
  const ManagedServicePtr other = Get(CentralSpec(central), u"other");
  central.Kill();

  std::atomic<int> waiterThread = 0;
  std::future<std::string> waiter;
  std::once_flag first;
  helpers.beforeGetService = [&] {
    std::call_once(first, [&] {
      waiter = std::async(std::launch::async, [&] {
        const RecoveryDeadline deadline(STimeSpan(600000));
        waiterThread = ThreadId();
        return FailureOf([&] { other->reValidate(); });
      });
      ASSERT_TRUE(WaitUntil([&] { return waiterThread != 0; }));
      ASSERT_TRUE(WaitUntilBlocked(waiterThread));
      clock.Advance(50001);
    });
  };
  {
    const RecoveryDeadline deadline(STimeSpan(50000));
    EXPECT_THAT(FailureOf([&] { service->reValidate(); }), StartsWith("5 61306 "));
  }
  EXPECT_EQ(waiter.get(), "no failure");
  EXPECT_EQ(WhoAnswers(other), second.Name());
  EXPECT_EQ(attempts, "B");
}

// Without a central server the session lets go of its services. A helper may tell the server as
// one ends: the session's lock is parked meanwhile, and its readers go on.
TEST_F(Recovery, TheServicesDroppedForWantOfACentralServerEndAwayFromTheSession) {
  const ManagedServicePtr service = Get(CentralSpec(central));
  Get(CentralSpec(central), u"held by the session alone");
  std::future<Text> reader;
  std::future_status whileReleasing = std::future_status::deferred;
  helpers.onRelease = [&] {
    if (reader.valid()) return;
    reader = std::async(std::launch::async, [&] { return service->getSvc(); });
    whileReleasing = reader.wait_for(std::chrono::seconds(10));
  };
  central.Kill();
  EXPECT_ANY_THROW(service->reValidate());
  EXPECT_EQ(whileReleasing, std::future_status::ready);
  EXPECT_EQ(reader.get(), u"Session");
  // The service held here ends after what the helper's hook refers to.
  helpers.onRelease = {};
}

TEST_F(Recovery, ASuspendedServiceGetsTheNewCentralServerToo) {
  Server& second = AddMember();
  Server& a = cluster.AddServer("a", "page");
  const ManagedServicePtr service = Get(SpecOf(a, false));
  a.Kill();
  EXPECT_ANY_THROW(service->reValidate());

  a.Restart();
  central.Kill();
  service->reValidate();
  EXPECT_EQ(WhoAnswers(service), "a");
  EXPECT_EQ(service->getDXN(), second.WideName());
}

TEST_F(Recovery, ANewRequestRecoversTheCentralServerToFindItsServers) {
  Server& second = AddMember();
  const Server& a = cluster.AddServer("a", "page");
  const ManagedServicePtr earlier = Get(SpecOf(a));

  // Once the caches have aged, a request needs the central server again.
  central.Kill();
  clock.Advance(120001);
  earlier->pulse();
  const ManagedServicePtr service = Get(SpecOf(a), u"new");
  EXPECT_EQ(WhoAnswers(service), "a");
  EXPECT_EQ(attempts, "B");
  EXPECT_EQ(service->getDXN(), second.WideName());
  EXPECT_EQ(earlier->getDXN(), second.WideName());

  // A request that still names the dead one needs no second relogon.
  EXPECT_EQ(WhoAnswers(Get(SpecOf(a), u"later")), "a");
  EXPECT_EQ(attempts, "B");
}

TEST_F(Recovery, AServiceWhoseKnownServersHaveAllFailedFindsAnotherCentralServerToAsk) {
  const Server& second = AddMember();
  Server& a = cluster.AddServer("a", "page");
  const ManagedServicePtr service = Get(SpecOf(a));

  a.Kill();
  EXPECT_THAT(FailureOf([&] { service->reValidate(); }), StartsWith("9 61307"));
  attempts.clear();
  EXPECT_THAT(FailureOf([&] { service->reValidate(); }), StartsWith("9 61307"));
  EXPECT_EQ(attempts, "");  // A central server that answers is not to blame.

  Server& present = service->getDXN() == second.WideName() ? *members[1] : central;
  present.Kill();
  a.Restart();
  service->reValidate();
  EXPECT_EQ(WhoAnswers(service), "a");
  EXPECT_NE(service->getDXN(), present.WideName());
  EXPECT_EQ(attempts.size(), 1);
}

// The broker's shortest time-out, 30 s, passes once in this test; it costs about 31 s in all.
class FrozenCentralServer : public Recovery {
 protected:
  FrozenCentralServer() {
    WriteShortestTimeout();
    init.reset();
    init.emplace();
  }
  ~FrozenCentralServer() override {
    if (central.IsRunning()) central.Thaw();
  }

  // Lets the cache age, as the keep-alive of `service` finds, and then freezes the central server.
  std::chrono::steady_clock::time_point AgeAndFreeze(const ManagedServicePtr& service) {
    clock.Advance(120001);
    service->pulse();
    central.Freeze();
    return std::chrono::steady_clock::now();
  }
};

// The caller does what the proxies do after a time-out. With the cache aged, the cluster has to be
// loaded again: neither the reference port of the frozen server, which still accepts connections,
// nor its factory is asked while another member answers. Once that one has died, the frozen server
// is the one left, and it is asked at once.
TEST_F(FrozenCentralServer, CostsOneTimeOutAndStaysTheFallBack) {
  Server& second = AddMember();
  const ManagedServicePtr service = Get(CentralSpec(central));
  ASSERT_EQ(WhoAnswers(service), central.Name());
  const auto frozen = AgeAndFreeze(service);
  EXPECT_THROW(WhoAnswers(service), CORBA_NO_RESPONSE);
  service->markServerSilent();
  service->reValidate();
  EXPECT_EQ(WhoAnswers(service), second.Name());
  EXPECT_LT(std::chrono::steady_clock::now() - frozen, kShortestTimeout + std::chrono::seconds(3));
  EXPECT_EQ(attempts, "B");

  central.Thaw();
  second.Kill();
  EXPECT_THROW(WhoAnswers(service), CORBA_SystemException);
  service->reValidate();
  EXPECT_EQ(WhoAnswers(service), central.Name());
  EXPECT_EQ(attempts, "BA");
  EXPECT_THAT(log.Assertions(), IsEmpty());
}

// The cache has aged, and a request loads it again through a central server that froze after it
// last answered, before anything marked it. The load holds the cache's write lock, and with it
// every call behind it: it waits for the probe, not for the factory's whole time-out.
TEST_F(FrozenCentralServer, ALoadWaitsForTheProbeOfAMemberThatFrozeUnnoticed) {
  AddMember();
  const Server& a = cluster.AddServer("a", "page");
  const ManagedServicePtr earlier = Get(SpecOf(a));
  ASSERT_EQ(WhoAnswers(earlier), a.Name());
  const auto frozen = AgeAndFreeze(earlier);
  EXPECT_EQ(WhoAnswers(Get(SpecOf(a), u"later")), a.Name());
  EXPECT_LT(std::chrono::steady_clock::now() - frozen, kShortestTimeout / 2);
  EXPECT_TRUE(dynamic_cast<ServiceMgr&>(*Manager()).isSilent(CentralSpec(central)));
}

// A relogon holds the session's lock, and with it every call of the session: at a member that froze
// unnoticed, it waits for the probe, not for its own time-out, and leaves that member to the
// others.
TEST_F(FrozenCentralServer, ARelogonAtAMemberThatFrozeUnnoticedWaitsForTheProbe) {
  Server& second = AddMember();
  const ManagedServicePtr service = Get(CentralSpec(central));
  central.Kill();
  second.Freeze();

  const auto frozen = std::chrono::steady_clock::now();
  EXPECT_THAT(FailureOf([&] { service->reValidate(); }), StartsWith("10 "));
  EXPECT_LT(std::chrono::steady_clock::now() - frozen, kShortestTimeout / 2);
  EXPECT_EQ(attempts, "");
  EXPECT_TRUE(dynamic_cast<ServiceMgr&>(*Manager()).isSilent(CentralSpec(second)));
  second.Thaw();
}

// The keep-alive that finds a central server frozen waits 20 s for it, and then the calls of its
// services must not wait for it once more.
TEST_F(FrozenCentralServer, AKeepAliveThatFindsItWarnsTheCalls) {
  AddMember();
  const ManagedServicePtr service = Get(CentralSpec(central));
  central.Freeze();
  clock.Advance(ManagedSessions::PING_INTERVAL + 1);
  service->pulse();
  EXPECT_TRUE(service->isServerSilent());
}

// Loads hold the cache's write lock across their remote calls, which a silent server makes long. A
// call whose server was marked asks whether it still is silent, and must not wait for them.
TEST_F(Recovery, WhetherAServerIsSilentIsAnsweredWhileALoadHoldsTheCache) {
  const Server& a = cluster.AddServer("a", "page");
  cluster.AddServer("b", "page");
  const ManagedServicePtr service = Get(SpecOf(a));
  service->markServerSilent();

  HeldCache load;
  auto answer = std::async(std::launch::async, [&] { return service->isServerSilent(); });
  const bool isPrompt = answer.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  load.Release();
  EXPECT_TRUE(isPrompt);
  EXPECT_TRUE(answer.get());
  EXPECT_TRUE(service->isServerSilent()) << "the cache says the same once it is free";
}

// The calls learn of a silence at once, though the cache holds the server failed only once a load
// that holds its lock, perhaps for a whole time-out, has ended.
TEST_F(Recovery, ASilenceFoundWhileALoadHoldsTheCacheReachesTheCallsAtOnce) {
  const Server& a = cluster.AddServer("a", "page");
  cluster.AddServer("b", "page");
  const ManagedServicePtr service = Get(SpecOf(a));
  auto& manager = dynamic_cast<ServiceMgr&>(*Manager());

  HeldCache load;
  auto noting = std::async(std::launch::async, [&] { manager.noteSilentServer(SpecOf(a)); });
  const bool isKnown = WaitUntil([&] { return service->isServerSilent(); });
  const bool isWaiting = noting.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
  load.Release();
  noting.get();
  EXPECT_TRUE(isKnown);
  EXPECT_TRUE(isWaiting) << "the mark did not wait for the cache";
  EXPECT_TRUE(service->isServerSilent());
}

TEST_F(Recovery, AHealthyCentralServerWhoseEntryHasAgedIsNotReplaced) {
  AddMember();
  const Server& a = cluster.AddServer("a", "page");
  const ManagedServicePtr earlier = Get(SpecOf(a));
  clock.Advance(120001);
  earlier->pulse();

  const auto noSuchKind = MakeRef<ServerSpec>(u"", u"nosuchkind", central.WideName());
  EXPECT_THAT(FailureOf([&] { Get(noSuchKind, IManagedService::LB_ID); }), StartsWith("2 61303"));
  EXPECT_EQ(attempts, "");
  EXPECT_EQ(earlier->getDXN(), central.WideName());
}

TEST_F(Recovery, ACentralServerWhoseRelogonTimedOutIsLeftForTheOthers) {
  const Server& second = AddMember();
  const ManagedServicePtr service = Get(CentralSpec(central));
  refuse = [](char server, std::size_t) {
    const VEKFrameworkException timedOut(VEKFrameworkException::CORBA_SYSTEM_ERROR, u"timed out",
                                         0);
    if (server == 'B') throw RelogonTimedOut(timedOut);
  };

  central.Kill();
  EXPECT_THAT(FailureOf([&] { service->reValidate(); }), StartsWith("10 "));
  EXPECT_TRUE(dynamic_cast<ServiceMgr&>(*Manager()).isSilent(CentralSpec(second)));

  central.Restart();
  service->reValidate();
  EXPECT_EQ(WhoAnswers(service), central.Name());
  EXPECT_EQ(attempts, "BA");
}

// A request that names a silent central server is sent to the session's own instead, but not when
// that one is silent as well: a relogon that timed out leaves the session there, for one.
TEST_F(Recovery, ARequestThatAvoidsASilentServerDoesNotMoveToTheSessionsSilentOne) {
  const Server& second = AddMember();
  Server& third = AddMember();
  const ManagedServicePtr service = Get(CentralSpec(central));
  auto& manager = dynamic_cast<ServiceMgr&>(*Manager());
  central.Kill();
  third.Kill();
  manager.invalidateServer(CentralSpec(third), logon.uri);
  service->reValidate();
  ASSERT_EQ(service->getDXN(), second.WideName());

  third.Restart();
  manager.noteSilentServer(CentralSpec(central));
  manager.noteSilentServer(CentralSpec(second));
  EXPECT_EQ(WhoAnswers(Get(CentralSpec(central), u"later")), third.Name());
  EXPECT_EQ(attempts, "BC");
}

// The narrow of a new stub may ask its server, as the broker's narrow does for an interface that
// the reference does not name; the server may have fallen silent since its factory answered. The
// calls of the session's other services waited for the request, and must not go to that server
// either.
TEST_F(Recovery, ANewStubWhoseNarrowTimesOutMarksItsServerForTheWholeSession) {
  const Server& a = cluster.AddServer("a", "page");
  const Server& b = cluster.AddServer("b", "page");
  const ManagedServicePtr bound = Get(SpecOf(a));
  int narrows = 0;
  helpers.beforeNarrow = [&] {
    if (narrows++ == 0) throw CORBA_NO_RESPONSE("the narrow timed out");
  };
  EXPECT_EQ(WhoAnswers(Get(SpecOf(a), u"another")), b.Name());
  EXPECT_TRUE(bound->isServerSilent());
  EXPECT_TRUE(dynamic_cast<ServiceMgr&>(*Manager()).isSilent(SpecOf(a)));
}

// A binding that waits on its server, for a stub or for its narrow, parks the session's lock: the
// calls of the session's other services go on meanwhile, and the binding then ends as it would
// have.
TEST_F(Recovery, TheSessionsOtherServicesAreCalledWhileABindingWaits) {
  const Server& a = cluster.AddServer("a", "page");
  const ManagedServicePtr bound = Get(SpecOf(a));
  for (const HeldStep::Step step : kHelperSteps) {
    const Text id = step == &HelperFactory::beforeNarrow ? u"narrowed" : u"asked";
    HeldStep held(helpers, step);
    auto binding = std::async(std::launch::async, [&] { return Get(SpecOf(a), id); });
    held.isHeld.wait();

    auto call = std::async(std::launch::async, [&] { return WhoAnswers(bound); });
    EXPECT_EQ(call.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    held.Release();
    EXPECT_EQ(WhoAnswers(binding.get()), a.Name());
    EXPECT_EQ(call.get(), a.Name());
  }
}

// An equal request that comes while the binding waits gets the service only once it is bound.
TEST_F(Recovery, AnEqualRequestWaitsForTheBindingThatTheSessionsParkLetsItPass) {
  const Server& a = cluster.AddServer("a", "page");
  HeldStep held(helpers, &HelperFactory::beforeNarrow);
  auto binding = std::async(std::launch::async, [&] { return Get(SpecOf(a), u"shared"); });
  held.isHeld.wait();

  auto equal = std::async(std::launch::async, [&] {
    const ManagedServicePtr service = Get(SpecOf(a), u"shared");
    return std::pair(service, service->getState());
  });
  EXPECT_EQ(equal.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
  held.Release();
  const ManagedServicePtr bound = binding.get();
  const auto [got, stateWhenGot] = equal.get();
  EXPECT_EQ(got, bound);
  EXPECT_EQ(stateWhenGot, ManagedService::OK);
  EXPECT_EQ(WhoAnswers(got), a.Name());
}

TEST_F(Recovery, ATimeOutMarksTheServerThatTheStubCalled) {
  const Server& a = cluster.AddServer("a", "page");
  const Server& b = cluster.AddServer("b", "page");
  const ManagedServicePtr service = Get(SpecOf(a));
  service->setSvr(SpecOf(b));

  service->markServerSilent();
  auto& manager = dynamic_cast<ServiceMgr&>(*Manager());
  EXPECT_TRUE(manager.isSilent(SpecOf(a)));
  EXPECT_FALSE(manager.isSilent(SpecOf(b)));
  EXPECT_TRUE(service->isServerSilent());
}

TEST_F(Recovery, ARequestThatNamesTheFirstCentralServerOutlivesTheSecondToo) {
  AddMember();
  AddMember();
  const Server& a = cluster.AddServer("a", "page");
  const ManagedServicePtr earlier = Get(SpecOf(a));

  for (const Text id : {u"second", u"third"}) {
    // The cache still calls the dead one valid, and has no server to offer without it.
    (*std::ranges::find(members, earlier->getDXN(), &Server::WideName))->Kill();
    auto wholeKind = MakeRef<ServerSpec>(u"", kKind, u"");
    Manager()->clearServerInfo(wholeKind);
    EXPECT_EQ(WhoAnswers(Get(SpecOf(a), id)), "a");
  }
  EXPECT_THAT(attempts, testing::AnyOf("BC", "CB"));
}

TEST_F(Recovery, ARefusedRelogonGoesWhereItIsSentOrRoundTheCluster) {
  AddMember();
  const Text hintAtB = u"try <x>, or try <" + members[1]->WideName() + u"> soon>";
  const auto onlyFirst = [](Text details) {
    return [=](char, std::size_t attempt) {
      if (attempt == 1) Refuse(kRelogonRedirected, details);
    };
  };
  const auto allAtA = [](char server, std::size_t) {
    if (server == 'A') Refuse(kRelogonRedirected, u"try <unfinished");
  };
  const struct {
    Refusals refuse;
    const char* attempts;
    const char* outcome;
  } cases[] = {
      {onlyFirst(hintAtB), "AB", "no failure"},
      {allAtA, "A(AAAAA)?B", "no failure"},
      {[](char, std::size_t) { Refuse(kRelogonRedirected); }, "A(A{5}B{5}|B{5}A{5})", "1 42010 F"},
      {[&](char, std::size_t) { Refuse(kRelogonRedirected, hintAtB); }, "AB{5}", "1 42010 F"},
      {[](char, std::size_t) { Refuse(kBadToken); }, "A", "1 61300 Failed to relogon"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.attempts);
    init.emplace();
    logon = LogOnAt(central);
    auto spec = MakeRef<ServerSpec>(central.WideName(), u"glt", central.WideName(), false);
    const ManagedServicePtr service = Get(spec);

    central.ForgetSessions();
    attempts.clear();
    refuse = each.refuse;
    EXPECT_THAT(FailureOf([&] { service->reValidate(); }), StartsWith(each.outcome));
    EXPECT_THAT(attempts, testing::MatchesRegex(each.attempts));
    if (service->isSuspended()) {
      EXPECT_EQ(service->getURI(), logon.uri);
      EXPECT_EQ(service->getToken(), logon.token);
    } else {
      EXPECT_EQ(WhoAnswers(service), members[1]->Name());
    }
  }
}

TEST_F(Recovery, ATokenThatNamesNoServerIsKeptAndNeverSent) {
  logon.token = u"plain";
  const ManagedServicePtr service = Get(CentralSpec(central));
  central.Script("newService:Session", Fault::Refuse());
  service->reValidate();
  EXPECT_EQ(WhoAnswers(service), central.Name());
  EXPECT_EQ(service->getToken(), u"plain");
  EXPECT_EQ(attempts, "");
  EXPECT_FALSE(log.Traced("Reconnected"));
}

TEST_F(Recovery, OneSessionsRecoveryLeavesAnothersEntryAlone) {
  const Server& a = cluster.AddServer("a", "page");
  Server& b = cluster.AddServer("b", "page");
  const auto anyKind = [&] {
    return MakeRef<ServerSpec>(a.WideName(), u"", central.WideName(), cluster.Alias(), false);
  };
  const ManagedServicePtr service = Get(anyKind());

  b.Script("newService", Fault::Refuse());
  Get(SpecOf(b, false));
  EXPECT_EQ(Get(anyKind())->getSession(), service->getSession());
}

TEST_F(Recovery, ASessionThatExpiresMeanwhileIsNotLoggedOnAgain) {
  const ManagedServicePtr service = Get(CentralSpec(central));
  central.ForgetSessions();

  std::future<void> logOff;
  helpers.beforeGetService = [&] {
    logOff = std::async(std::launch::async, [&] { Manager()->expireSessions(logon.uri); });
    ASSERT_TRUE(WaitUntil([&] { return service->getSession()->isExpired(); }));
  };
  EXPECT_THAT(FailureOf([&] { service->reValidate(); }), StartsWith(kExpired));
  logOff.get();
  EXPECT_EQ(attempts, "");
  EXPECT_THAT(FailureOf([&] { service->checkState(); }), StartsWith(kExpired));
}

TEST_F(Recovery, AManagerThatIsReleasedMeanwhileEndsAfterwards) {
  const ManagedServicePtr service = Get(CentralSpec(central));
  helpers.beforeGetService = [&] { init.reset(); };
  EXPECT_ANY_THROW(service->reValidate());
  EXPECT_THAT(FailureOf([&] { service->checkState(); }), StartsWith(kExpired));
  EXPECT_EQ(service->GetRefCount(), 1);
}

}  // namespace
}  // namespace services_test
