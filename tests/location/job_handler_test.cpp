// The handler that knows its servers' services, and the job servers' handler on top of it.

#include <functional>

#include "location/fixture.h"
#include "support/manual_clock.h"
#include "vekframework/RZKServerHandler.h"

namespace location_test {
namespace {

class JobHandler : public LocationTest {
 protected:
  ScriptedServer& Add(const Text& name, std::vector<Text> services) {
    ScriptedServer& server = Start(std::move(services));
    directory->AddServer(name, u"rzk", server.ior);
    return server;
  }

  static ServerSpecPtr Wanting(const Text& service, const Text& name = {}) {
    const ServerSpecPtr spec = Spec(name, u"rzk");
    spec->setServiceName(service);
    return spec;
  }

  static BagPtr Choose(IServerHandler& from, const ServerSpecPtr& spec) {
    BagSet found;
    from.queryServer(spec, true, found);
    return from.selectServer(found);
  }

  RZKServerHandler handler;
  const ServerSpecPtr anyJob = Spec(u"", u"rzk");
};

TEST_F(JobHandler, AServiceIsFoundOnlyWhereAValidServerHasIt) {
  Add(u"a", {u"Print", u"Mail"});
  Add(u"b", {u"Print"});
  const ScriptedServer& disabled = Add(u"off", {u"Print"});
  directory->rows[2]->SetProperty(ZQ_DISABLED, true);
  directory->rows[1]->SetProperty(ZQ_SERVER_IS_ALIVE, 0);
  Build(handler, anyJob);

  EXPECT_THAT(Found(handler, Wanting(u"print")), ElementsAre("a", "b"));
  EXPECT_THAT(Found(handler, Wanting(u"Mail")), ElementsAre("a"));
  EXPECT_THAT(Found(handler, Wanting(u"Fax")), IsEmpty());
  EXPECT_THAT(disabled.calls, IsEmpty());

  // The result is a copy, which joins what the set held.
  BagSet found = {directory->rows[0]};
  handler.queryServer(Wanting(u"Mail"), true, found);
  EXPECT_THAT(Column(found, ZQ_SERVICE), ElementsAre("", "Mail"));
  (*found.rbegin())->SetProperty(ZQ_SERVER_VALID, kFailed);
  EXPECT_THAT(Validities(handler), ElementsAre("a=0", "b=0", "off=1"));

  // A server that comes back without a service has lost it, and a nameless row costs nobody any.
  directory->rows.clear();
  Add(u"a", {u"Print"});
  Add(u"", {});
  Build(handler, anyJob);
  EXPECT_THAT(Found(handler, Wanting(u"Mail")), IsEmpty());
  handler.invalidateServer(Wanting(u"Print", u"a"));
  EXPECT_THAT(Found(handler, Wanting(u"Print")), ElementsAre("b"));
  handler.clearServerInfo(Spec(u"b", u"rzk"));
  EXPECT_EQ(handler.getServices()->size(), 1u);
}

// The factories are asked with the cache let go: a look-up meanwhile finds what was there, the
// reference of a service's own factory too.
TEST_F(JobHandler, ARebuildReplacesTheEntriesOnlyOnceEveryServerHasAnswered) {
  ScriptedServer& a = Add(u"a", {u"Print", u"Print_Factory_"});
  Add(u"b", {u"Print"});
  Build(handler, anyJob);

  std::vector<Strings> seen;
  std::vector<Text> iors;
  a.onCall = [&] {
    seen.push_back(Found(handler, Wanting(u"Print")));
    Text ior;
    if (const BagPtr chosen = Choose(handler, Wanting(u"Print", u"a"))) {
      handler.getServerIOR(chosen, Wanting(u"Print"), ior);
    }
    iors.push_back(ior);
  };
  Build(handler, anyJob);
  EXPECT_THAT(seen, testing::Each(ElementsAre("a", "b")));
  EXPECT_THAT(iors, testing::Each(IOROf(a.pinger)));
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(handler.getServices()->size(), 3u);
}

// Another caller may fail, mark or drop a server that has answered the load while the load asks
// another: that is newer than the answer, and outlasts the load, even if the server had failed
// before.
TEST_F(JobHandler, WhatACallerLearnsWhileALoadAsksAnotherServerOutlastsTheLoad) {
  const ServerSpecPtr a = Spec(u"a", u"rzk");
  const struct {
    const char* learns;
    bool aFailedBefore;
    std::function<void(AbstractNewServerHandler&)> learn;
    Strings validities;
    std::size_t services;
  } cases[] = {
      {"a silence",
       false,
       [&](AbstractNewServerHandler& to) { to.markSilent(a); },
       {"a=2", "b=0"},
       2},
      {"a failure",
       false,
       [&](AbstractNewServerHandler& to) { to.invalidateServer(a); },
       {"a=2", "b=0"},
       2},
      {"a removal",
       false,
       [&](AbstractNewServerHandler& to) { to.clearServerInfo(a); },
       {"b=0"},
       1},
      {"a failure after it answered",
       true,
       [&](AbstractNewServerHandler& to) { to.invalidateServer(a); },
       {"a=2", "b=0"},
       2},
  };
  Add(u"a", {u"Print"});
  ScriptedServer& asked = Add(u"b", {u"Print"});
  for (const auto& [learns, aFailedBefore, learn, validities, services] : cases) {
    SCOPED_TRACE(learns);
    AbstractNewServerHandler fresh;
    Build(fresh, anyJob);
    if (aFailedBefore) fresh.invalidateServer(a);
    EXPECT_TRUE(BuildLearning(fresh, anyJob, asked, [&] { learn(fresh); })) << "b was not asked";
    EXPECT_THAT(Validities(fresh), testing::ElementsAreArray(validities));
    EXPECT_THAT(Found(fresh, Wanting(u"Print")), ElementsAre("b"));
    EXPECT_EQ(fresh.getServices()->size(), services);
  }
}

// A load whose answer from a server is older than another load's finding that the server is dead
// does not cache it as valid, though it had failed before the first load and so was asked again.
TEST_F(JobHandler, ALoadThatFindsAServerDeadAfterAnotherHeardItAnswerOutweighsThatAnswer) {
  Add(u"a", {u"Print"});
  ScriptedServer& asked = Add(u"b", {u"Print"});
  Build(handler, anyJob);
  handler.invalidateServer(Spec(u"a", u"rzk"));
  const ServerSpecPtr elsewhere = Spec(u"", u"rzk", u"other");
  EXPECT_TRUE(BuildLearning(handler, anyJob, asked, [&] {
    directory->rows[0]->SetProperty(ZQ_SERVER_IOR, DeadIOR());
    Build(handler, elsewhere);
    EXPECT_THAT(Found(handler, elsewhere), ElementsAre("b"));
  }));
  EXPECT_THAT(Validities(handler), UnorderedElementsAre("a=2", "b=0", "a=2", "b=0"));
  EXPECT_THAT(Found(handler, Wanting(u"Print")), ElementsAre("b"));
}

// The first row is the reference of a process that has gone, the second that of the live one.
TEST_F(JobHandler, AServerThatAnAnswerNamesTwiceIsCachedAsItsLaterRowWithItsServices) {
  directory->AddServer(u"a", u"rzk", DeadIOR());
  Add(u"a", {u"Print"});
  AbstractNewServerHandler plain;
  for (AbstractNewServerHandler* each : {&plain, {&handler}}) {
    Build(*each, anyJob);
    EXPECT_THAT(Validities(*each), ElementsAre("a=0"));
    EXPECT_THAT(Found(*each, Wanting(u"Print")), ElementsAre("a"));
  }
}

// A host's handler may learn more of a server than its factory lists, or less: what its
// `addServices` leaves in the services is what the load caches.
TEST_F(JobHandler, WhatAHostsOverrideLeavesInTheServicesIsCached) {
  struct Retold : AbstractNewServerHandler {
    void addServices(BagPtr& server, const Text& cluster, const Text& name) override {
      AbstractNewServerHandler::addServices(server, cluster, name);
      const QBSetPtr services = getServices();
      BagSet hidden;
      services->query(MakeRef<QBQuery>(QBQuery::Terms{{ZQ_SERVICE, u"Hidden"}}), hidden);
      services->removeAll(hidden);
      const BagPtr extra = MakeRef<CPropWireObject>();
      extra->SetProperty(ZQ_CLUSTER_NAME, cluster);
      extra->SetProperty(ZQ_SERVER, name);
      extra->SetProperty(ZQ_SERVICE, u"Extra");
      services->add(extra);
    }
  } custom;
  ScriptedServer& a = Add(u"a", {u"Print", u"Hidden"});
  Add(u"b", {u"Print"});
  Build(custom, anyJob);

  std::vector<Strings> seen;
  a.onCall = [&] { seen.push_back(Found(custom, Wanting(u"Extra"))); };
  Build(custom, anyJob);
  EXPECT_THAT(seen, ElementsAre(ElementsAre("a", "b")));
  EXPECT_THAT(Found(custom, Wanting(u"Extra")), ElementsAre("a", "b"));
  EXPECT_THAT(Found(custom, Wanting(u"Hidden")), IsEmpty());
  EXPECT_EQ(custom.getServices()->size(), 4u);
}

TEST_F(JobHandler, AFailureMarksTheServerAndARefusalDoesNot) {
  const struct {
    const char* refuses;
    const char* fails;
    const char* validity;
    std::size_t calls;
    const char* trace;
  } cases[] = {
      {"newService", "", "a=0", 3, "setPinger: server= a, ior = IOR:"},
      {"", "newService", "a=2", 1, "system exception(IDL:omg.org/CORBA/TRANSIENT:1.0): broken"},
      {"getServices", "", "a=0", 2, ", exception: refused"},
      {"", "getServices", "a=2", 2, ", system exception: broken"},
      {"newServices", "", "a=0", 3, ", connection_failure: refused"},
      {"", "newServices", "a=2", 3, ", system exception: broken"},
  };
  for (const auto& fault : cases) {
    SCOPED_TRACE(std::string(fault.refuses) + "/" + fault.fails);
    directory->rows.clear();
    log.Clear();
    ScriptedServer& server = Add(u"a", {u"Print_Factory_"});
    server.refuses = fault.refuses;
    server.fails = fault.fails;
    Build(handler, anyJob);

    EXPECT_THAT(Validities(handler), ElementsAre(fault.validity));
    EXPECT_EQ(server.calls.size(), fault.calls);
    EXPECT_TRUE(log.Traced(fault.trace));
  }
}

// Its factory would let each question wait for the whole time-out, under the cache's write lock.
TEST_F(JobHandler, ASilentServerIsNotAskedWhileAnotherServesButTheLastOneIs) {
  test_support::ManualClock clock;
  ScriptedServer& a = Add(u"a", {u"Print"});
  Add(u"b", {u"Print"});
  Build(handler, anyJob);
  handler.markSilent(Spec(u"a", u"rzk"));
  a.calls.clear();
  Build(handler, anyJob);
  EXPECT_THAT(Validities(handler), ElementsAre("a=2", "b=0"));
  EXPECT_THAT(a.calls, IsEmpty());
  EXPECT_THAT(Found(handler, Wanting(u"Print")), ElementsAre("b"));

  // Alone, it is asked, and its answer ends the mark.
  directory->rows.pop_back();
  Build(handler, anyJob);
  EXPECT_THAT(Found(handler, Wanting(u"Print", u"a")), ElementsAre("a"));
  EXPECT_FALSE(handler.hasSilenceMark(u"a"));

  // A mark lapses with the time that a valid entry is good for, and is then forgotten.
  handler.markSilent(Spec(u"a", u"rzk"));
  EXPECT_EQ(handler.silenceMarkCount(), 1u);
  clock.Advance(AbstractServerHandler::kCacheInterval / 2 + 1);
  handler.manageCache();
  EXPECT_EQ(handler.silenceMarkCount(), 0u);
}

// A load has no more time than its caller's recovery: a factory that it has no time left to ask
// keeps what was cached of it.
TEST_F(JobHandler, AServerThatALoadHasNoTimeLeftToAskKeepsItsEntries) {
  test_support::ManualClock clock;
  ScriptedServer& a = Add(u"a", {u"Print"});
  Build(handler, anyJob);
  a.calls.clear();
  {
    const RecoveryDeadline deadline(STimeSpan(1000));
    clock.Advance(1001);
    Build(handler, anyJob);
  }
  EXPECT_THAT(a.calls, IsEmpty());
  EXPECT_THAT(Validities(handler), ElementsAre("a=0"));
  EXPECT_THAT(Found(handler, Wanting(u"Print")), ElementsAre("a"));
}

TEST_F(JobHandler, WhatIsNoLiveFactoryCountsAsFailed) {
  directory->AddServer(u"dead", u"rzk", DeadIOR());
  directory->AddServer(u"other", u"rzk", IOROf(Start().pinger));
  directory->AddServer(u"nil", u"rzk", IOROf(nullptr));
  directory->AddServer(u"empty", u"rzk", u"");
  AbstractNewServerHandler withoutPingers;
  for (AbstractNewServerHandler* each : {&withoutPingers, {&handler}}) {
    Build(*each, anyJob);
    EXPECT_THAT(Validities(*each), ElementsAre("dead=2", "other=2", "nil=2", "empty=2"));
  }
}

TEST_F(JobHandler, EachServiceHasItsOwnRotation) {
  for (const Text name : {u"a", u"b", u"c"}) Add(name, {u"Print", u"Mail"});
  Build(handler, anyJob);

  // Holding on to the copies makes the later ones land anywhere on the heap.
  std::vector<BagPtr> kept;
  std::string turns[2];
  for (int i = 0; i < 18; ++i) {
    kept.push_back(Choose(handler, Wanting(i % 2 ? u"Print" : u"Mail")));
    turns[i % 2] += Narrow(ReadText(*kept.back(), ZQ_SERVER));
  }
  EXPECT_THAT(turns, testing::Each(testing::AnyOf("abcabcabc", "bcabcabca", "cabcabcab")));
}

TEST_F(JobHandler, AHostsServiceHandlerMayTakeOverTheChoice) {
  struct PrefersLast : IServiceHandler {
    bool isServiceAvailable(BagPtr&, const Text&) override { return false; }
    bool isSelectServerSupported() override { return selects; }
    BagPtr selectServer(const BagSet& servers) override { return ++asked, *servers.rbegin(); }

    bool selects = true;
    int asked = 0;
  };
  struct HostsHandler : AbstractNewServerHandler {
    using AbstractNewServerHandler::addServiceHandler;
  } custom;
  const auto rules = MakeRef<PrefersLast>();
  custom.addServiceHandler(u"Print", rules);
  const ScriptedServer& server = Add(u"a", {u"Print", u"Mail"});
  Add(u"b", {u"Print", u"Mail"});
  Build(custom, anyJob);
  EXPECT_THAT(server.calls, ElementsAre("getServices()"));

  BagPtr chosen = Choose(custom, Wanting(u"Print"));
  EXPECT_EQ(ReadText(*chosen, ZQ_SERVER), u"b");
  EXPECT_FALSE(custom.isServiceAvailable(chosen, u"Print"));
  EXPECT_TRUE(custom.isServiceAvailable(chosen, u"Mail"));

  Choose(custom, Wanting(u"Mail"));
  Choose(custom, Wanting(u"Print", u"a"));
  rules->selects = false;
  Choose(custom, Wanting(u"Print"));
  EXPECT_EQ(rules->asked, 1);
}

TEST_F(JobHandler, AServiceWithAFactoryOfItsOwnIsReachedThroughThat) {
  ScriptedServer& server =
      Add(u"a", {u"Print", u"Print_Factory_", u"_Factory_", u"Mail", u"Fax", u"Fax_Factory_"});
  server.serviceLimit = 1;
  Build(handler, anyJob);
  EXPECT_THAT(server.calls, ElementsAre("newService(Pinger )", "getServices()",
                                        "newServices(Print_Factory_,Fax_Factory_ ,)"));
  EXPECT_TRUE(log.Traced("addServices(): service stub null?, server=a, ior=IOR:"));

  const std::pair<Text, Text> cases[] = {{u"Print", IOROf(server.pinger)},
                                         {u"Print_Factory_", server.ior},
                                         {u"Mail", server.ior},
                                         {u"", server.ior},
                                         {u"Fax", u""}};
  for (const auto& [service, expected] : cases) {
    Text ior;
    const ServerSpecPtr spec = Wanting(service);
    EXPECT_EQ(handler.getServerIOR(Choose(handler, spec), spec, ior), !expected.empty());
    EXPECT_EQ(ior, expected) << Narrow(service);
  }
}

TEST_F(JobHandler, OnlyAPlainPropertyNameJoinsTheSelectList) {
  for (const Text criteria : {u"My.site_2 = a", u"propertyListContains(' MY.SITE_2 ', b)",
                              u"zq_disabled = 0", u"ZQ_ID FROM YT_USERS -- = x", u"'a'', *' = x",
                              u"a,b = x", u"% = x", u"größe = 1", u"no criterion", u""}) {
    anyJob->setCriteria(criteria);
    Build(handler, anyJob);
    EXPECT_EQ(directory->lastSelectList,
              u"ZQ_SERVER_NAME, ZQ_SERVER_KIND, ZQ_SERVER_IOR, ZQ_DISABLED, My.site_2")
        << Narrow(criteria);
  }
}

TEST_F(JobHandler, EachServerGetsItsOwnCookiesInOnePing) {
  ScriptedServer& broken = Add(u"a", {});
  ScriptedServer& thrice = Add(u"b", {});
  const ScriptedServer& idle = Add(u"c", {});
  const ScriptedServer& other = Add(u"d", {});
  broken.pinger->fails = true;

  // The oldest entry of "b" has no pinger.
  thrice.refuses = "newService";
  Build(handler, anyJob);
  thrice.refuses = "";
  for (const Text dxn : {u"second", u"third"}) Build(handler, Spec(u"b", u"rzk", dxn));

  manager->cookies = {{u"a", {u"1"}}, {u"b", {u"3", u"2"}}, {u"d", {u"4"}}};
  controller.addServerHandler(u"rzk", MakeRef<RZKServerHandler>(handler));
  controller.pingServers();
  PublishManager(nullptr);
  handler.pingServers();

  EXPECT_THAT(thrice.pinger->pings, ElementsAre("2,3"));
  EXPECT_THAT(idle.pinger->pings, IsEmpty());
  EXPECT_THAT(other.pinger->pings, ElementsAre("4"));
  EXPECT_TRUE(log.Traced("pingServers(): catch exception when pinging Server = a"));
  EXPECT_THAT(Found(handler, Spec(u"a", u"rzk")), ElementsAre("a"));
  EXPECT_THAT(log.Assertions(), IsEmpty());
}

}  // namespace
}  // namespace location_test
