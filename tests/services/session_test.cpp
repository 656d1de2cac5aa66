// Which requests share a service, and how services and sessions end.

#include <future>
#include <set>

#include "services/fixture.h"
#include "vekframework/ServiceKey.h"

namespace services_test {
namespace {

class Sessions : public ServicesTest {
 protected:
  Server& a = cluster.AddServer("a", "page", {.extendedFactory = true});
};

TEST(ServiceKeys, IgnoreCaseAndDescend) {
  const auto key = [](const Text& id, int group, const Text& criteria = {}) {
    return ServiceKey(id, u"svc", u"server", u"dxn", u"uri", group, 0, u"kind", criteria);
  };
  EXPECT_TRUE(key(u"abc", 0) == key(u"ABC", 0));
  EXPECT_FALSE(key(u"abc", 0) < key(u"ABC", 0) || key(u"ABC", 0) < key(u"abc", 0));
  EXPECT_TRUE(key(u"a", 1) < key(u"a", -1));
  EXPECT_TRUE(key(u"B", -1) < key(u"a", 1));
  EXPECT_FALSE(key(u"a", 0, u"x") == key(u"a", 0, u"y"));
}

TEST_F(Sessions, AfterAColdStartEqualRequestsShareOneServiceAndAskNobody) {
  std::vector<std::future<ManagedServicePtr>> requests;
  for (int i = 0; i < 4; ++i) {
    requests.push_back(std::async(std::launch::async, [&] { return Get(SpecOf(a)); }));
  }
  std::set<ManagedServicePtr> services;
  for (auto& request : requests) services.insert(request.get());
  ASSERT_EQ(services.size(), 1u);
  const ManagedServicePtr service = *services.begin();
  EXPECT_EQ(a.Count("newServiceEx"), 1);
  EXPECT_EQ(WhoAnswers(service), "a");
  EXPECT_EQ(service->toString(),
            u"ManagedService()1,Session, a, " + central.WideName() + u", " + logon.uri + u")");

  cluster.ForgetCalls();
  logon.token = u"another@token";
  EXPECT_EQ(Get(SpecOf(a)), service);
  EXPECT_EQ(service->getToken(), logons[0].token);
  EXPECT_EQ(cluster.Count(), 0);
  EXPECT_THAT(log.Assertions(), IsEmpty());

  logon = LogOnAt(central);
  EXPECT_NE(Get(SpecOf(a)), service);
}

TEST_F(Sessions, TheIdDecidesWhatIsShared) {
  cluster.AddServer("b", "page");
  const ManagedServicePtr first = Get(SpecOf(a), IManagedService::NEW_ID);
  EXPECT_EQ(first->getID(), u"0und");
  EXPECT_EQ(Get(SpecOf(a), IManagedService::NEW_ID)->getID(), u"1und");
  EXPECT_EQ(Get(SpecOf(a), u"0und"), first);

  first->setID(u"mine");
  EXPECT_EQ(Get(SpecOf(a), u"MINE"), first);
  EXPECT_NE(Get(SpecOf(a), u"0und"), first);

  std::vector<ManagedServicePtr> turns;
  for (int i = 0; i < 4; ++i) {
    turns.push_back(
        Get(MakeRef<ServerSpec>(u"", kKind, central.WideName()), IManagedService::LB_ID));
  }
  EXPECT_THAT(WhoAnswers(turns[0]) + WhoAnswers(turns[1]), testing::AnyOf("ab", "ba"));
  EXPECT_THAT(turns, ElementsAre(turns[0], turns[1], turns[0], turns[1]));
}

TEST_F(Sessions, ARequestWithoutASessionIsRedirectedOnce) {
  cluster.AddServer("b", "page");
  logon = {};
  std::string servers;
  for (int i = 0; i < 4; ++i) {
    servers += WhoAnswers(Get(MakeRef<ServerSpec>(u"", kKind, central.WideName())));
  }
  EXPECT_THAT(servers, testing::AnyOf("abab", "baba"));
}

TEST_F(Sessions, ARemovedServiceGoesUnderAllItsKeysAndGivesItsStubBack) {
  // It stands under the empty name that was asked for, and under its server's.
  const auto unnamed = [&] { return MakeRef<ServerSpec>(u"", kKind, central.WideName()); };
  Get(SpecOf(a), u"other");
  ManagedServicePtr service = Get(unnamed());
  ASSERT_EQ(Get(unnamed()), service);
  ASSERT_EQ(Get(SpecOf(a)), service);

  ServerSpecPtr spec = SpecOf(a);
  Manager()->remove(IManagedService::NO_ID, u"Session", spec, logon.uri);
  EXPECT_EQ(WhoAnswers(service), "a");
  service = nullptr;
  EXPECT_EQ(helpers.stubsReleased, 1);
}

// A helper may tell the server as it releases the stub, and that server may be silent: the
// session's other callers change it meanwhile.
TEST_F(Sessions, AStubIsReleasedWithTheSessionFree) {
  const ManagedServicePtr service = Get(SpecOf(a));
  std::vector<std::future_status> othersWrote;
  std::future<void> other;  // Out here, since a writer that waits for the releaser would hold it.
  helpers.onRelease = [&] {
    other = std::async(std::launch::async, [&] { service->setCookie(u"meanwhile"); });
    othersWrote.push_back(other.wait_for(std::chrono::seconds(10)));
  };
  service->releaseStub();
  service->releaseStub();  // No stub is left to release.
  helpers.onRelease = nullptr;
  other.get();

  EXPECT_THAT(othersWrote, ElementsAre(std::future_status::ready));
  EXPECT_EQ(helpers.stubsReleased, 1);
  EXPECT_EQ(service->getCookie(), u"meanwhile");
  EXPECT_EQ(service->getState(), ManagedService::OK);
}

TEST_F(Sessions, ARequestThatFailsLeavesNoServiceBehind) {
  const std::pair<Fault, const char*> cases[] = {
      {Fault::Answer(Fault::kNil), "12 61302 The returned service object is null (Session|a)"},
      {Fault::Answer(Fault::kOtherInterface), "12 61302 Failed to narrow down"},
      {Fault::Raise("BAD_PARAM"), "10 61301 "},
  };
  logon.token = {};
  for (const auto& [fault, outcome] : cases) {
    a.ForgetCalls();
    a.Script("newServiceEx", fault.Times(3));
    EXPECT_THAT(FailureOf([&] { Get(SpecOf(a)); }), StartsWith(outcome));
    EXPECT_EQ(a.Count("newServiceEx"), 3);
  }
  EXPECT_EQ(WhoAnswers(Get(SpecOf(a))), "a");
}

TEST_F(Sessions, CookiesAreReportedForTheListedServers) {
  const Server& b = cluster.AddServer("b", "page");
  const Server& c = cluster.AddServer("c", "page", {.extendedFactory = true});
  Get(SpecOf(a));
  Get(SpecOf(a), u"second");
  Get(SpecOf(b));
  Get(SpecOf(c));

  ZQSet<Text> ofA, ofB;
  IServiceMgr::CookiesByServer cookies{{u"a", &ofA}, {u"b", &ofB}};
  Manager()->getServiceInfo(&cookies);
  EXPECT_THAT(ofA, ElementsAre(u"a#1", u"a#2"));
  EXPECT_THAT(ofB, IsEmpty());
  EXPECT_EQ(cookies.size(), 2u);
}

TEST_F(Sessions, ExpiryEndsOneSessionOrAllOfAUri) {
  const ManagedServicePtr onWorker = Get(SpecOf(a));
  const ManagedServicePtr onCentral = Get(CentralSpec(central));
  ServerSpecPtr spec = SpecOf(a);
  Manager()->expireSession(logon.uri, spec);
  EXPECT_EQ(FailureOf([&] { onWorker->checkState(); }), kExpired + (" (" + central.Name() + ")"));
  EXPECT_THAT(FailureOf([&] { onWorker->reValidate(); }), StartsWith(kExpired));
  EXPECT_TRUE(onCentral->checkState());

  const ManagedServicePtr renewed = Get(SpecOf(a));
  EXPECT_TRUE(renewed->checkState());
  Manager()->expireSessions(logon.uri.upperCased());
  for (ManagedService* service : {onCentral.Get(), renewed.Get()}) {
    EXPECT_THAT(FailureOf([&] { service->checkState(); }), StartsWith(kExpired));
    EXPECT_EQ(service->GetRefCount(), 1);
  }
}

TEST_F(Sessions, AServiceOutlivesItsManager) {
  const ManagedServicePtr service = Get(SpecOf(a));
  auto holder = Manager();
  init.reset();
  EXPECT_EQ(WhoAnswers(service), "a");
  ServerSpecPtr spec = SpecOf(a);
  EXPECT_FALSE(service->getHelper()->getService(u"Session", spec, {}, {}));

  holder = nullptr;
  cluster.ForgetCalls();
  clock.Advance(1'000'000);
  service->pulse();
  EXPECT_THAT(FailureOf([&] { service->checkState(); }), StartsWith(kExpired));
  EXPECT_THAT(FailureOf([&] { service->reValidate(); }), StartsWith(kExpired));
  EXPECT_EQ(cluster.Count(), 0);

  init.emplace();
  EXPECT_EQ(WhoAnswers(Get(SpecOf(a))), "a");
}

TEST_F(Sessions, InjectedFailuresNeverComeTwiceInARow) {
  const ManagedServicePtr service = Get(SpecOf(a));
  std::string outcomes;
  for (int i = 0; i < 1000; ++i) {
    try {
      service->triggerTestExceptions();
      outcomes += '.';
    } catch (const CORBA_SystemException&) {
      outcomes += 'x';
    }
  }
  EXPECT_THAT(outcomes, AllOf(HasSubstr(".x."), Not(HasSubstr("xx"))));
}

}  // namespace
}  // namespace services_test
