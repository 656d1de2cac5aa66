#include <atomic>
#include <future>

#include "location/fixture.h"
#include "platform/base/registry.h"
#include "support/manual_clock.h"

namespace location_test {
namespace {

class CentralHandler : public LocationTest {
 protected:
  CentralHandler() { handler.setBootstrapDirectory(bootstrap); }

  static ServerSpecPtr Named(const Text& name, const Text& cluster = {}) {
    return Spec(name, u"glt", name, cluster);
  }

  ScriptedServer& Add(const Text& name, const Text& cluster = u"@c") {
    ScriptedServer& server = Start();
    directory->AddCentralServer(name, server.ior, cluster);
    return server;
  }

  static void ListMembers(const Text& alias, const Text& members) {
    UserCompanyRegistry(u"Enterprise\\DXNClusterMembers").WriteValue(alias, members);
  }

  void Load(const Text& dxn = u"hub") { Build(handler, Named(dxn)); }
  Strings Entries() const { return Validities(handler, ZQ_GLT_NAME); }

  DXNServerHandler handler;
};

TEST(DXNComparator, GoesByPortAndThenByHost) {
  const std::vector<std::vector<Text>> ascending = {
      {u"z:abc", u"Z:99999"},           {u"z:80"},  {u"::1", u"[::1]:6400"},
      {u"Host", u"host:6400", u"HOST"}, {u"other"}, {u"a:7000"}};
  for (std::size_t i = 0; i < ascending.size(); ++i) {
    for (std::size_t j = 0; j < ascending.size(); ++j) {
      EXPECT_EQ(DXNComparator(ascending[i].front(), ascending[j].back()) <=> 0, i <=> j)
          << i << " and " << j;
    }
  }
  EXPECT_EQ(DXNComparator(u"Host", u"hOST:6400"), 0);
}

TEST_F(CentralHandler, AServerIsCachedUnderEachOfItsNames) {
  resolver.Add("hub", {"10.0.0.1", "fd00::1"});
  resolver.Add("far", {"10.0.0.2"});
  resolver.Add("num.example.com", {"10.0.0.3"});
  resolver.Add("10", {"10.9.9.9"});
  const ScriptedServer& hub = Add(u"hub");
  Add(u"far.unknown.example:7000");
  Add(u"10.0.0.3");
  Add(u"nowhere");
  Add(u"");
  Load();

  EXPECT_THAT(Entries(),
              ElementsAre("10.0.0.1:6400=0", "[fd00::1]:6400=0", "hub:6400=0", "10.0.0.2:7000=0",
                          "far.unknown.example:7000=0", "10.0.0.3:6400=0", "num.example.com:6400=0",
                          "nowhere:6400=0"));
  EXPECT_THAT(hub.calls, ElementsAre("newService(Pinger quva:iiop://;S2SDSCVRY=true)"));
  EXPECT_EQ(handler.getPingerIOR(u"fd00::1"), IOROf(hub.pinger));
  EXPECT_EQ(directory->lastSelectList, u"ZQ_SERVER_NAME, ZQ_SERVER_IS_ALIVE, ZQ_SERVER_IOR");

  const Strings before = Entries();
  Load();
  handler.clearServerInfo(Named(u"hub"));
  EXPECT_EQ(Entries(), before);
  EXPECT_THAT(log.Assertions(), IsEmpty());
}

TEST_F(CentralHandler, ANameIsTriedInAllItsForms) {
  EXPECT_THAT(Found(handler, Named(u"hub:abc")), IsEmpty());

  resolver.SetLocalHostName("hub");
  resolver.Add("hub", {"10.0.0.1"});
  resolver.Add("nickname", {"10.0.0.9", "10.0.0.1"});
  resolver.Add("hub.elsewhere", {"10.0.0.2"});
  resolver.Add("10", {"10.0.0.1"});
  resolver.Add("two", {"10.0.0.2"});
  Add(u"hub");
  Add(u"two");
  Load();

  const std::pair<ServerSpecPtr, Strings> cases[] = {
      {Named(u"HUB"), {"hub:6400"}},
      {Spec(u"hub:6400", u"page"), {"hub:6400", "hub:6400"}},
      {Spec(u"", u"page", u"two"), {"two:6400"}},
      {Named(u"object of two"), {"two:6400", "two:6400"}},
      {Named(u"10.0.0.2"), {"two:6400"}},
      {Named(u"nickname"), {"hub:6400"}},
      {Named(u"127.0.0.1"), {"hub:6400"}},
      {Named(u"[::1]:6400"), {"hub:6400"}},
      {Named(u"hub.unknown.example"), {"hub:6400"}},
      {Named(u"hub.elsewhere"), {"two:6400"}},
      {Named(u"10.5.5.5"), {}},
      {Named(u".example"), {}},
      {Named(u"hub:7000"), {}},
      {Named(u"hub", u"@other"), {}},
      {Named(u"@C"), {"hub:6400", "hub:6400", "two:6400", "two:6400"}},
      {Named(u"@c", u"@other"), {}},
      {Named(u"@other", u"@c"), {}},
  };
  for (const auto& [spec, servers] : cases) {
    EXPECT_EQ(Found(handler, spec), servers) << Narrow(spec->toString());
  }
  EXPECT_THAT(resolver.LookUps(), testing::Each(testing::Not(testing::StartsWith("@"))));
  EXPECT_EQ(FailureOf([&] { Found(handler, Named(u"hub:abc")); }),
            "3 61308 Invalid dxn port number (hub:abc)");
}

TEST_F(CentralHandler, OnlyAServerThatGivesItsPingerIsValid) {
  const ScriptedServer& good = Add(u"good");
  Add(u"good:6400");
  directory->rows.back()->SetProperty(ZQ_SERVER_IS_ALIVE, 0);
  const ScriptedServer& stopped = Add(u"stopped");
  directory->rows.back()->SetProperty(ZQ_SERVER_IS_ALIVE, 0);
  Add(u"refuses").refuses = "newService";
  directory->AddCentralServer(u"dead", DeadIOR());
  directory->AddCentralServer(u"odd", IOROf(good.pinger));
  Add(u"foreign", u"@d");
  Load();

  EXPECT_THAT(Entries(), ElementsAre("good:6400=0", "stopped:6400=1", "refuses:6400=2",
                                     "dead:6400=2", "odd:6400=2", "foreign:6400=0"));
  EXPECT_THAT(stopped.calls, IsEmpty());

  DXNServerHandler::PingerIORs pingers;
  handler.getActivePingerIORs(u"dead", pingers);
  EXPECT_THAT(pingers, ElementsAre(testing::Pair(u"good:6400", IOROf(good.pinger))));
  handler.getActivePingerIORs(u"unknown", pingers);
  EXPECT_THAT(pingers, IsEmpty());
  EXPECT_EQ(handler.getPingerIOR(u"unknown"), u"");
  EXPECT_THAT(log.Assertions(), IsEmpty());
  EXPECT_EQ(handler.getPingerIOR(u"stopped"), u"");
  EXPECT_TRUE(log.Asserted("cannot find ping ior for dxn: stopped"));
}

TEST_F(CentralHandler, AFailureCountsUnderEveryName) {
  resolver.Add("hub", {"10.0.0.1", "10.0.0.2"});
  Add(u"hub");
  Add(u"two");
  Load();
  handler.invalidateServer(Named(u"hub:6400", u"@c"));
  EXPECT_THAT(Entries(),
              ElementsAre("10.0.0.1:6400=2", "10.0.0.2:6400=2", "hub:6400=2", "two:6400=0"));
}

// A frozen process accepts connections, and lets each request wait for its whole time-out. It is
// never passed over, though: the others may be dead, and it may wake up.
TEST_F(CentralHandler, ASilentServerIsAskedLastUntilItAnswersOrItsMarkAges) {
  test_support::ManualClock clock;
  ScriptedServer& hub = Add(u"hub");
  ScriptedServer& two = Add(u"two");
  Load();
  handler.markSilent(Named(u"two", u"@c"));
  two.calls.clear();
  bootstrap->asked.clear();

  EXPECT_THAT(handler.RouteTo(u"two"), ElementsAre(u"hub:6400", u"two"));
  EXPECT_THAT(handler.RouteTo(u"hub"), ElementsAre(u"hub"));
  Load(u"two");
  EXPECT_THAT(bootstrap->asked, ElementsAre("hub/glt/"));
  EXPECT_THAT(two.calls, IsEmpty());
  EXPECT_THAT(Entries(), ElementsAre("hub:6400=0", "two:6400=2"));
  EXPECT_EQ(handler.getPingerIOR(u"two"), IOROf(two.pinger));
  EXPECT_TRUE(handler.isSilent(u"two"));

  // Of two silent ones, the one marked first is likelier to have woken up, though the clock has not
  // moved since.
  handler.markSilent(Named(u"hub", u"@c"));
  ListMembers(u"@c", u"hub;two;");
  bootstrap->asked.clear();
  Load(u"@c");
  EXPECT_THAT(bootstrap->asked, ElementsAre("two/glt/"));

  // With the other member down it is asked after all, and its answer ends the mark.
  bootstrap->down = {u"two"};
  bootstrap->asked.clear();
  hub.calls.clear();
  Load(u"hub");
  EXPECT_THAT(bootstrap->asked, ElementsAre("two/glt/", "hub/glt/"));
  EXPECT_FALSE(handler.isSilent(u"hub"));
  EXPECT_THAT(hub.calls, ElementsAre("newService(Pinger quva:iiop://;S2SDSCVRY=true)"));
  EXPECT_THAT(Entries(), ElementsAre("hub:6400=0", "two:6400=0"));

  handler.markSilent(Named(u"two", u"@c"));
  clock.Advance(AbstractServerHandler::kCacheInterval / 2 + 1);
  EXPECT_FALSE(handler.isSilent(u"two"));
  EXPECT_THAT(log.Assertions(), IsEmpty());
}

// A caller marks the member while the load asks it for its pinger: the answer is to a question
// asked before the mark, and neither ends the mark nor makes the member valid.
TEST_F(CentralHandler, AMarkMadeWhileAMemberIsAskedForItsPingerOutlastsTheAnswer) {
  ScriptedServer& hub = Add(u"hub");
  Add(u"two");
  Load();
  EXPECT_TRUE(
      BuildLearning(handler, Named(u"hub"), hub, [&] { handler.noteSilence(u"hub:6400"); }));
  EXPECT_THAT(Entries(), ElementsAre("hub:6400=2", "two:6400=0"));
  EXPECT_TRUE(handler.isSilent(u"hub"));
}

// Its pinger is asked for under the cache's write lock, and the calls that wait for that lock would
// go on to it afterwards, unless the manager learns of it too. Waits out the request's 20 s.
TEST_F(CentralHandler, AMemberThatLetsItsPingerRequestTimeOutIsMarkedForTheCallsToo) {
  const test_support::SilentPort frozen;
  Add(u"hub");
  directory->AddCentralServer(u"two", ToSWCharString(frozen.Reference()), u"@c");
  Load();
  EXPECT_THAT(Entries(), ElementsAre("hub:6400=0", "two:6400=2"));
  EXPECT_TRUE(handler.isSilent(u"two"));
  EXPECT_THAT(manager->silenced, ElementsAre("two"));
}

// The caller's time cuts the request short of its 20 s, but it still waits longer than a probe
// does, and that shows the member frozen as well. Waits 4 s.
TEST_F(CentralHandler, AMemberThatLetsAShortenedRequestTimeOutIsMarkedAllTheSame) {
  const test_support::SilentPort frozen;
  Add(u"hub");
  directory->AddCentralServer(u"two", ToSWCharString(frozen.Reference()), u"@c");
  {
    const RecoveryDeadline deadline(STimeSpan(4000));
    Load();
  }
  EXPECT_THAT(Entries(), ElementsAre("hub:6400=0", "two:6400=2"));
  EXPECT_TRUE(handler.isSilent(u"two"));
  EXPECT_THAT(manager->silenced, ElementsAre("two"));
}

// A member whose store could not be reached gives no rows. It has not answered, and the next one
// is asked.
TEST_F(CentralHandler, ASilentMemberThatGivesNoServersStaysSilent) {
  Add(u"hub");
  Add(u"two");
  Load();
  handler.markSilent(Named(u"two", u"@c"));
  handler.markSilent(Named(u"hub", u"@c"));
  directory->mute = {u"two"};
  directory->asked.clear();

  Load(u"hub");
  EXPECT_THAT(directory->asked, ElementsAre("two/glt/", "hub/glt/"));
  EXPECT_TRUE(handler.isSilent(u"two"));
  EXPECT_FALSE(handler.isSilent(u"hub"));
}

TEST_F(CentralHandler, TheMembersOfAnAliasAreAskedInTurn) {
  const struct {
    Text members;
    Strings asked;
    const char* outcome;
  } cases[] = {
      {u"dead;;hub;later;", {"dead/glt/", "hub/glt/"}, "no failure"},
      {u"dead;hub:7000", {"dead/glt/", "hub:7000/glt/"}, "no failure"},
      {u"dead;gone;", {"dead/glt/", "gone/glt/"}, "2 61303 Failed to get IOR (gone)"},
      {u"", {"@c/glt/"}, "no failure"},
      {u";", {}, "2 61303 Failed to get IOR (@c)"},
  };
  bootstrap->down = {u"dead", u"gone"};
  for (const auto& [members, asked, outcome] : cases) {
    SCOPED_TRACE(Narrow(members));
    ListMembers(u"@c", members);
    bootstrap->asked.clear();
    EXPECT_EQ(FailureOf([&] { Load(u"@c"); }), outcome);
    EXPECT_EQ(bootstrap->asked, asked);
  }
  EXPECT_EQ(directory->asked.size(), 3u);
  EXPECT_THAT(log.Assertions(), ElementsAre("buildBootstrapDXNInfo(): should find one"));
}

// However many members are left, a load ends once its time has passed: a request under way runs to
// its end, and no other is begun.
TEST_F(CentralHandler, ALoadTriesNoFurtherMemberOnceItsTimeHasPassed) {
  test_support::ManualClock clock;
  ListMembers(u"@c", u"m1;m2;m3;m4");
  bootstrap->down = {u"m1", u"m2", u"m3", u"m4"};
  bootstrap->onFind = [&](const ServerSpecPtr&) { clock.Advance(30000); };
  {
    const RecoveryDeadline deadline(STimeSpan(50000));
    EXPECT_EQ(FailureOf([&] { Load(u"@c"); }), "2 61303 Failed to get IOR (m2)");
  }
  EXPECT_THAT(bootstrap->asked, ElementsAre("m1/glt/", "m2/glt/"));

  bootstrap->asked.clear();
  EXPECT_EQ(FailureOf([&] { Load(u"@c"); }), "2 61303 Failed to get IOR (m4)");
  EXPECT_EQ(bootstrap->asked.size(), 4u);
}

// A caller that waited on a load that failed only for its maker's lack of time makes the load
// again with its own time, knowing the ports that the first found silent, and gets through the
// member that the first did not reach.
TEST_F(CentralHandler, AWaiterWithTimeLeftLoadsOnWhereTheLoadItWaitedOnRanOutOfTime) {
  test_support::ManualClock clock;
  Add(u"m2");
  ListMembers(u"@c", u"m1;m2");
  bootstrap->down = {u"m1"};
  constexpr char16_t kPort[] = u"m1:6401";
  std::atomic<bool> isSecondCalled = false;
  std::atomic<bool> knowsThePort = false;
  std::future<std::string> second;
  bootstrap->onFind = [&](const ServerSpecPtr& spec) {
    if (spec->getDXN() != u"m1") return;
    if (isSecondCalled.exchange(true)) {
      knowsThePort = RecoveryDeadline::WasFoundSilent(kPort);
      return;
    }
    second = std::async(std::launch::async, [&] {
      const RecoveryDeadline deadline(STimeSpan(600000));
      return FailureOf([&] { Load(u"@c"); });
    });
    ASSERT_TRUE(clock.WaitForSleeper(600000));
    // As a fetch ends that lets the time-out pass.
    RecoveryDeadline::NoteSilent(kPort);
    clock.Advance(50000);
  };
  {
    const RecoveryDeadline deadline(STimeSpan(50000));
    EXPECT_EQ(FailureOf([&] { Load(u"@c"); }), "2 61303 Failed to get IOR (m1)");
  }
  EXPECT_EQ(second.get(), "no failure");
  EXPECT_TRUE(knowsThePort);
  EXPECT_THAT(bootstrap->asked, ElementsAre("m1/glt/", "m1/glt/", "m2/glt/"));
  EXPECT_THAT(Entries(), ElementsAre("m2:6400=0"));
}

TEST_F(CentralHandler, ABootstrapEntryLastsForOneLoadHoweverThatEnds) {
  Strings seen;
  directory->onFind = [&](const ServerSpecPtr& spec) {
    BagSet found;
    handler.queryServer(spec, true, found);
    seen = Column(found, ZQ_SERVER_IOR);
    if (spec->getDXN() == u"breaks") throw CORBA_TRANSIENT();
  };
  directory->down = {u"refuses"};

  Load();
  EXPECT_THROW(Load(u"refuses"), VEKFrameworkException);
  EXPECT_THROW(Load(u"breaks"), CORBA_TRANSIENT);
  EXPECT_THAT(seen, ElementsAre("IOR:first"));
  EXPECT_THAT(Entries(), IsEmpty());

  bootstrap->rows.clear();
  EXPECT_EQ(FailureOf([&] { Load(); }), "2 61303 Failed to get IOR (hub)");
  handler.setBootstrapDirectory(nullptr);
  Load();
  handler.buildBootstrapDXNInfo(u"hub");
  EXPECT_EQ(directory->asked.size(), 3u);
}

// Another thread's load hides from the others only the entry that stands in for its member.
TEST_F(CentralHandler, ALoadHidesOnlyItsOwnBootstrapEntryFromOtherThreads) {
  // As a fresh look-up of a central server's factory leaves it.
  handler.buildBootstrapDXNInfo(u"kept");
  Strings seen;
  directory->onFind = [&](const ServerSpecPtr&) {
    seen = std::async(std::launch::async, [&] {
             Strings names;
             for (const Text name : {u"hub", u"kept"}) {
               BagSet found;
               handler.getServerPropertyBag(Named(name), found);
               for (const std::string& each : Column(found, ZQ_GLT_NAME)) names.push_back(each);
             }
             return names;
           }).get();
  };
  Load();
  EXPECT_THAT(seen, ElementsAre("kept"));
}

TEST_F(CentralHandler, ARefreshLoadsEachClusterOnceThroughANameThatAnswers) {
  Add(u"a", u"@c");
  Add(u"B", u"@C");
  Add(u"c", u"@c");
  Add(u"x", u"@d");
  Load();
  handler.invalidateServer(Named(u"c"));

  directory->asked.clear();
  directory->down = {u"a"};
  DirectoryPtr source = directory;
  handler.refreshClusterInfo(source);
  EXPECT_THAT(directory->asked, ElementsAre("a/glt/", "b/glt/", "x/glt/"));
  EXPECT_EQ(log.Count(CapturedLog::Kind::kTrace, "exception caugh when building"), 1u);
  EXPECT_THAT(Found(handler, Named(u"c")), ElementsAre("c:6400"));
}

TEST_F(CentralHandler, AnUpdateHappensOnlyIfSomethingIsMissing) {
  Add(u"hub");
  Load();
  const auto entry = [](const Text& name) {
    const BagPtr bag = MakeRef<CPropWireObject>();
    bag->SetProperty(ZQ_GLT_NAME, name);
    bag->SetProperty(ZQ_CLUSTER_NAME, u"@c");
    bag->SetProperty(ZQ_SERVER_VALID, kInvalid);
    return bag;
  };
  BagSet given = {nullptr, entry(u"HUB")};
  handler.updateDXNInfo(given);
  EXPECT_THAT(Entries(), ElementsAre("hub:6400=0"));

  given.insert(entry(u"new"));
  handler.updateDXNInfo(given);
  EXPECT_THAT(Entries(), ElementsAre("HUB=1", "new=1"));
  EXPECT_FALSE(handler.isDXNInfoMissing(given));
}

}  // namespace
}  // namespace location_test
