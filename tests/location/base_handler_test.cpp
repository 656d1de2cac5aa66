#include <chrono>
#include <functional>
#include <future>

#include "location/fixture.h"
#include "support/manual_clock.h"
#include "vekframework/location/server_calls.h"

namespace location_test {
namespace {

class BaseHandler : public LocationTest {
 protected:
  void Cache(std::initializer_list<Text> names, const Text& kind = u"page") {
    for (const Text& name : names) directory->AddServer(name, kind);
    Build(handler, Spec(u"", kind));
  }

  // The servers that so many look-ups in a row choose, as one word.
  static std::string Choices(IServerHandler& from, const ServerSpecPtr& spec, int count) {
    std::string names;
    while (count-- > 0) {
      BagSet found;
      from.queryServer(spec, true, found);
      names += Narrow(ReadText(*from.selectServer(found), ZQ_SERVER));
    }
    return names;
  }

  AbstractServerHandler handler;
  const ServerSpecPtr anyPage = Spec(u"", u"page");
};

TEST_F(BaseHandler, OnlyARunningAndEnabledServerIsValid) {
  directory->AddServer(u"good", u"page");
  directory->AddServer(u"stopped", u"page")->SetProperty(ZQ_SERVER_IS_ALIVE, 0);
  directory->AddServer(u"disabled", u"page")->SetProperty(ZQ_DISABLED, true);
  directory->AddServer(u"silent", u"page")->RemoveLocalProperty(ZQ_DISABLED);
  const BagPtr forged = directory->AddServer(u"forged", u"page");
  for (const int id : {ZQ_SERVER, ZQ_SERVER_VALID, ZQ_CLUSTER_NAME, ZQ_GLT_NAME}) {
    forged->SetPropDouble(id, 0.5, CWireObject::FlagOf(CWireObject::ePropReadOnly));
  }
  Build(handler, anyPage);

  EXPECT_THAT(Validities(handler),
              ElementsAre("good=0", "stopped=1", "disabled=1", "silent=1", "forged=0"));
  EXPECT_THAT(Found(handler, anyPage), ElementsAre("good", "forged"));
  EXPECT_EQ(Found(handler, anyPage, false).size(), 5u);
  EXPECT_EQ(directory->lastUri, u"quva:iiop://;S2SDSCVRY=true");
  EXPECT_THAT(log.Assertions(), IsEmpty());
}

TEST_F(BaseHandler, LookUpsGoByNameKindCentralServerAndCluster) {
  Cache({u"a", u"b"});
  Cache({u"x"}, u"job");
  Build(handler, Spec(u"b", u"page", u"other:7000", u"@d"));

  const std::pair<ServerSpecPtr, Strings> cases[] = {
      {Spec(u"A", u"PAGE", u"HUB:6400", u"@C"), {"a"}},
      {Spec(u"x", u""), {"x"}},
      {Spec(u"x", u"page"), {}},
      {Spec(u"", u"page", u"", u""), {"a", "b", "b"}},
      {Spec(u"", u"page", u"other:7000", u""), {"b"}},
      {Spec(u"", u"page", u"other", u""), {}},
      {Spec(u"", u"page", u"", u"@d"), {"b"}},
  };
  for (const auto& [spec, names] : cases) {
    EXPECT_EQ(Found(handler, spec), names) << Narrow(spec->toString());
  }
  EXPECT_THAT(log.Assertions(), IsEmpty());

  EXPECT_THAT(Found(handler, Spec(u"", u"")), ElementsAre("a", "b", "x"));
  EXPECT_THAT(log.Assertions(),
              ElementsAre("queryServer(): either name or kind must be specified"));
}

TEST_F(BaseHandler, ARebuildReplacesEachServerAndANamelessRowDropsNone) {
  Cache({u"a", u"b"});
  directory->rows.clear();
  Cache({u"a", u""});
  EXPECT_THAT(Found(handler, anyPage), ElementsAre("b", "a", ""));

  directory->down = {u"hub"};
  EXPECT_EQ(FailureOf([&] { Build(handler, anyPage); }), "2 61303 Failed to get IOR (hub)");
  handler.clearServerInfo(Spec(u"a", u"page"));
  EXPECT_THAT(Found(handler, anyPage), ElementsAre("b", ""));
  handler.clearServerInfo(anyPage);
  EXPECT_THAT(Validities(handler), IsEmpty());
}

TEST_F(BaseHandler, AServerThatAnAnswerNamesTwiceIsCachedOnceAsItsLaterRow) {
  directory->AddServer(u"a", u"page", u"IOR:first");
  directory->AddServer(u"A", u"page", u"IOR:second");
  Build(handler, anyPage);
  EXPECT_THAT(Validities(handler, ZQ_SERVER_IOR), ElementsAre("IOR:second=0"));
  // Once it is cached, the earlier row's clearing must not count as a removal by another thread.
  Build(handler, anyPage);
  EXPECT_THAT(Validities(handler, ZQ_SERVER_IOR), ElementsAre("IOR:second=0"));
}

TEST_F(BaseHandler, AGroupCountsOnlyWhereNoServerIsNamed) {
  directory->AddServer(u"in", u"page")->SetProperty(ZQ_GROUP_ID, 7);
  directory->AddServer(u"out", u"page")->SetProperty(ZQ_GROUP_ID, 0);
  Build(handler, anyPage);

  const ServerSpecPtr spec = Spec(u"", u"page");
  spec->setGroup(7);
  ZQArray<ServerSpecPtr> fallBacks;
  spec->setGroupMode(ServerSpec::GROUP_FORCED);
  EXPECT_THAT(Found(handler, spec), ElementsAre("in"));
  EXPECT_FALSE(handler.serversSpec(spec, {}, {}, fallBacks));

  spec->setGroupMode(ServerSpec::GROUP_PREFERRED);
  EXPECT_THAT(Found(handler, spec), ElementsAre("in"));
  ASSERT_TRUE(handler.serversSpec(spec, {}, {}, fallBacks));
  EXPECT_THAT(Found(handler, fallBacks.at(0)), ElementsAre("in", "out"));

  spec->setName(u"out");
  EXPECT_THAT(Found(handler, spec), ElementsAre("out"));
}

TEST_F(BaseHandler, CriteriaNarrowALookUpAndFaultyOnesTouchNothing) {
  Cache({u"a", u"b"});
  anyPage->setCriteria(u"ZQ_NAME = 'b'");
  EXPECT_THAT(Found(handler, anyPage), ElementsAre("b"));
  EXPECT_TRUE(anyPage->getOperator());

  anyPage->setCriteria(u"ZQ_NAME = O'Brien");
  BagSet found = {directory->rows[0]};
  EXPECT_FALSE(handler.queryServer(anyPage, false, found));
  EXPECT_THAT(found, IsEmpty());
  handler.invalidateServer(anyPage);
  handler.clearServerInfo(anyPage);
  EXPECT_THAT(Validities(handler), ElementsAre("a=0", "b=0"));
  EXPECT_TRUE(log.Asserted("Failed to parse the criteria due to syntax error"));
}

TEST_F(BaseHandler, AnUnpreferredServerIsFoundOnlyForWantOfAnother) {
  Cache({u"a", u"b"});
  const ServerSpecPtr spec = Spec(u"A", u"page");
  spec->getAdditionalConfig()->SetPropShort(ZQ_SERVER_PREF, ServerSpec::SERVER_UNPREFERRED);
  EXPECT_THAT(Found(handler, spec), ElementsAre("b"));

  handler.invalidateServer(Spec(u"b", u"page"));
  EXPECT_THAT(Found(handler, spec), ElementsAre("a"));

  // Two entries, both of the named server.
  Build(handler, Spec(u"a", u"page", u"other"));
  spec->setDXN(u"");
  EXPECT_THAT(Found(handler, spec), ElementsAre("a", "a"));
}

TEST_F(BaseHandler, ServersTakeTurnsPerKind) {
  Cache({u"a", u"b", u"c"});
  Cache({u"x", u"y"}, u"job");

  std::string pages = Choices(handler, anyPage, 2);
  EXPECT_THAT(Choices(handler, Spec(u"", u"job"), 3), testing::AnyOf("xyx", "yxy"));
  EXPECT_EQ(Choices(handler, Spec(u"b", u"page"), 2), "bb");
  pages += Choices(handler, Spec(u"", u"page", u"", u""), 2);
  EXPECT_THAT(pages, testing::AnyOf("abca", "bcab", "cabc"));

  while (Choices(handler, anyPage, 1) != "c") continue;
  AbstractServerHandler copy(handler);
  handler.invalidateServer(Spec(u"a", u"page"));
  EXPECT_EQ(Choices(handler, anyPage, 3), "cbc");
  EXPECT_EQ(Choices(copy, anyPage, 3), "cbc");

  EXPECT_FALSE(handler.selectServer({}));
  EXPECT_THAT(log.Assertions(), ElementsAre("the server count should greater than 0"));
}

TEST_F(BaseHandler, TheFirstTurnIsRandomAndLeavesTheHostsGeneratorAlone) {
  Cache({u"a", u"b", u"c"});
  std::srand(5);
  const int expected = std::rand();
  std::srand(5);

  std::set<std::string> firsts;
  for (int i = 0; i < 200; ++i) {
    AbstractServerHandler fresh;
    fresh.setServers(handler.getServers());
    firsts.insert(Choices(fresh, anyPage, 1));
  }
  EXPECT_THAT(firsts, ElementsAre("a", "b", "c"));
  EXPECT_EQ(std::rand(), expected);
}

TEST_F(BaseHandler, EntriesAgeAfterAMinuteWhereverTheClockStands) {
  for (const std::int64_t start :
       {std::int64_t{0}, std::int64_t{INT32_MAX} - 100, std::int64_t{UINT32_MAX} - 100}) {
    test_support::ManualClock clock(STime() + STimeSpan(start + (std::int64_t{1} << 40)));
    AbstractServerHandler ageing;
    directory->rows.clear();
    directory->AddServer(u"a", u"page");
    directory->AddServer(u"failed", u"page");
    Build(ageing, anyPage);
    ageing.invalidateServer(Spec(u"failed", u"page"));
    const BagPtr undated = MakeRef<CPropWireObject>();
    undated->SetProperty(ZQ_SERVER_VALID, kValid);
    ageing.addServer(undated);

    for (const int step : {0, 60000}) {
      clock.Advance(step);
      ageing.manageCache();
      EXPECT_THAT(Validities(ageing), ElementsAre("a=0", "failed=2", "=1")) << start;
    }
    clock.Advance(1);
    ageing.manageCache();
    EXPECT_THAT(Validities(ageing), ElementsAre("a=1", "failed=2", "=1")) << start;
  }
}

TEST_F(BaseHandler, AFailedServerReturnsOnlyWhenItAnswers) {
  const BagPtr row = directory->AddServer(u"a", u"page", DeadIOR());
  Build(handler, anyPage);
  EXPECT_THAT(Validities(handler), ElementsAre("a=0")) << "a new server is not probed";

  ScriptedServer& withdrawn = Start();
  manager->getORB()->disconnect(&withdrawn);
  handler.invalidateServer(anyPage);
  for (const Text& ior : {DeadIOR(), withdrawn.ior, IOROf(nullptr), Text(u"junk"), Text()}) {
    row->SetProperty(ZQ_SERVER_IOR, ior);
    Build(handler, anyPage);
    EXPECT_THAT(Validities(handler), ElementsAre("a=2")) << Narrow(ior);
  }
  EXPECT_TRUE(log.Traced("buildServerInfo(): server probably has crashed, dxn=hub, name=a,"));

  row->SetProperty(ZQ_SERVER_IOR, Start().ior);
  PublishManager(nullptr);
  Build(handler, anyPage);
  EXPECT_THAT(Validities(handler), ElementsAre("a=2"));
  PublishManager(manager);
  Build(handler, anyPage);
  EXPECT_THAT(Validities(handler), ElementsAre("a=0"));
}

// A probe lets the cache go while it waits: a look-up meanwhile finds every server as it was.
TEST_F(BaseHandler, ARebuildReplacesTheEntriesOnlyOnceEveryProbeHasAnswered) {
  directory->AddServer(u"a", u"page", Start().ior);
  ScriptedServer& failed = Start();
  directory->AddServer(u"b", u"page", failed.ior);
  Build(handler, anyPage);
  handler.invalidateServer(Spec(u"b", u"page"));

  std::vector<Strings> seen;
  failed.onCall = [&] { seen.push_back(Validities(handler)); };
  Build(handler, anyPage);
  EXPECT_THAT(seen, ElementsAre(ElementsAre("a=0", "b=2")));
  EXPECT_THAT(Validities(handler), ElementsAre("a=0", "b=0"));
}

// Another caller may fail, mark or drop a server that the load has judged while the load probes
// another: that is newer than what the load read, and outlasts it. So does a failure of a server
// that had failed before and answered the load's probe.
TEST_F(BaseHandler, WhatACallerLearnsWhileALoadProbesAnotherServerOutlastsTheLoad) {
  const ServerSpecPtr a = Spec(u"a", u"page");
  const struct {
    const char* learns;
    bool aFailedBefore;
    std::function<void(AbstractServerHandler&)> learn;
    Strings validities;
  } cases[] = {
      {"a silence", false, [&](AbstractServerHandler& to) { to.markSilent(a); }, {"a=2", "b=0"}},
      {"a failure",
       false,
       [&](AbstractServerHandler& to) { to.invalidateServer(a); },
       {"a=2", "b=0"}},
      {"a removal", false, [&](AbstractServerHandler& to) { to.clearServerInfo(a); }, {"b=0"}},
      {"a failure after it answered",
       true,
       [&](AbstractServerHandler& to) { to.invalidateServer(a); },
       {"a=2", "b=0"}},
  };
  directory->AddServer(u"a", u"page", Start().ior);
  ScriptedServer& probed = Start();
  directory->AddServer(u"b", u"page", probed.ior);
  for (const auto& [learns, aFailedBefore, learn, validities] : cases) {
    SCOPED_TRACE(learns);
    AbstractServerHandler fresh;
    Build(fresh, anyPage);
    if (aFailedBefore) fresh.invalidateServer(a);
    fresh.invalidateServer(Spec(u"b", u"page"));
    EXPECT_TRUE(BuildLearning(fresh, anyPage, probed, [&] { learn(fresh); })) << "b was not probed";
    EXPECT_THAT(Validities(fresh), testing::ElementsAreArray(validities));
    EXPECT_THAT(Found(fresh, anyPage), ElementsAre("b"));
  }
}

// The mark is made while the probe is under way, as a caller marks a server before it waits for
// the cache: the answer comes to a question asked before the mark, and does not end it.
TEST_F(BaseHandler, AMarkMadeWhileAFailedServerIsProbedOutlastsItsAnswer) {
  test_support::ManualClock clock;
  ScriptedServer& probed = Start();
  directory->AddServer(u"a", u"page", probed.ior);
  directory->AddServer(u"b", u"page", Start().ior);
  Build(handler, anyPage);
  handler.invalidateServer(Spec(u"a", u"page"));
  EXPECT_TRUE(BuildLearning(handler, anyPage, probed, [&] { handler.noteSilence(u"a"); }));
  EXPECT_THAT(Validities(handler), ElementsAre("a=2", "b=0"));
  EXPECT_TRUE(handler.hasSilenceMark(u"a"));

  // A probe asked after the mark ends it, once the mark has aged enough for a probe.
  clock.Advance(AbstractServerHandler::kCacheInterval / 2 + 1);
  Build(handler, anyPage);
  EXPECT_THAT(Validities(handler), ElementsAre("a=0", "b=0"));
  EXPECT_FALSE(handler.hasSilenceMark(u"a"));
}

// The drop is newer than the load's request to the directory, though the server was not cached
// when the load began, and another load cached it meanwhile.
TEST_F(BaseHandler, AServerDroppedWhileALoadIsUnderWayIsNotCachedByIt) {
  directory->AddServer(u"b", u"page", Start().ior)->SetProperty(ZQ_SERVER_IS_ALIVE, 0);
  Build(handler, anyPage);
  ScriptedServer& probed = Start();
  directory->rows.clear();
  directory->AddServer(u"a", u"page");
  directory->AddServer(u"b", u"page", probed.ior);
  handler.invalidateServer(Spec(u"b", u"page"));
  const ServerSpecPtr a = Spec(u"a", u"page");
  EXPECT_TRUE(BuildLearning(handler, anyPage, probed, [&] {
    Build(handler, a);
    EXPECT_THAT(Found(handler, a), ElementsAre("a"));
    handler.clearServerInfo(a);
  }));
  EXPECT_THAT(Validities(handler), ElementsAre("b=0"));

  // A load asked after the drop brings it back.
  Build(handler, a);
  EXPECT_THAT(Found(handler, a), ElementsAre("a"));
}

// A second caller of the load under way waits for its outcome with the cache let go, and the
// directory is asked once. A load of other servers goes on by itself. Both hold the write side, as
// the controller's callers do.
TEST_F(BaseHandler, CallersOfTheSameLoadAtOnceMakeItOnce) {
  directory->AddServer(u"a", u"page");
  const std::pair<ServerSpecPtr, std::size_t> cases[] = {
      {anyPage, 1}, {Spec(u"a", u"page"), 2}, {Spec(u"", u"page", u"other"), 2}};
  for (const auto& [spec, finds] : cases) {
    SCOPED_TRACE(Narrow(spec->toString()));
    directory->asked.clear();
    std::future<void> second;
    std::once_flag first;
    directory->onFind = [&](const ServerSpecPtr&) {
      std::call_once(first, [&] {
        std::promise<void> isWriting;
        second = std::async(std::launch::async, [&] {
          Writing(manager, [&] {
            isWriting.set_value();
            Build(handler, spec);
          });
        });
        isWriting.get_future().wait();
        // The write side is free again once the second caller lets it go to wait.
        if (manager->lockModify()) manager->releaseLock();
      });
    };
    Writing(manager, [&] { Build(handler, anyPage); });
    second.get();
    EXPECT_EQ(directory->asked.size(), finds);
    EXPECT_THAT(Found(handler, spec), ElementsAre("a"));
  }
}

// A caller whose time passes while another's load is under way fails as a load of its own would
// whose request let the time-out pass: it does not go on as if the load had been made.
TEST_F(BaseHandler, ACallerWhoseTimePassesDuringAnothersLoadTimesOut) {
  test_support::ManualClock clock;
  directory->AddServer(u"a", u"page");
  std::string second;
  std::once_flag first;
  directory->onFind = [&](const ServerSpecPtr&) {
    std::call_once(first, [&] {
      auto waiter = std::async(std::launch::async, [&] {
        const RecoveryDeadline deadline(STimeSpan(1000));
        return FailureOf([&] { Build(handler, anyPage); });
      });
      EXPECT_TRUE(clock.WaitForSleeper(1000));
      clock.Advance(1000);
      second = waiter.get();
    });
  };
  Build(handler, anyPage);
  EXPECT_THAT(second, testing::StartsWith("10 61301 the time-out passed"));
  EXPECT_EQ(directory->asked.size(), 1u);
  EXPECT_THAT(Found(handler, anyPage), ElementsAre("a"));
}

// The load that a caller waited on had no time left to probe a failed server, which it left
// failed. The caller has time enough for the probe, so it does not take that load as its own: it
// loads again and finds the server answering.
TEST_F(BaseHandler, AWaiterWithTimeLeftLoadsAgainWhereTheLoadItWaitedOnHadNoTimeToProbe) {
  test_support::ManualClock clock;
  ScriptedServer& failed = Start();
  directory->AddServer(u"a", u"page", failed.ior);
  Build(handler, anyPage);
  handler.invalidateServer(anyPage);
  int probes = 0;
  failed.onCall = [&] { ++probes; };

  std::future<std::vector<std::string>> waiter;
  std::once_flag first;
  directory->onFind = [&](const ServerSpecPtr&) {
    std::call_once(first, [&] {
      waiter = std::async(std::launch::async, [&] {
        const RecoveryDeadline deadline(STimeSpan(600000));
        Build(handler, anyPage);
        return Validities(handler);
      });
      EXPECT_TRUE(clock.WaitForSleeper(600000));
      clock.Advance(1000);
    });
  };
  {
    const RecoveryDeadline deadline(STimeSpan(1000));
    Build(handler, anyPage);
  }
  EXPECT_THAT(waiter.get(), ElementsAre("a=0"));
  EXPECT_EQ(probes, 1);
  EXPECT_EQ(directory->asked.size(), 3u);
}

// A frozen process would let each probe wait: one that let a call time out is not probed until
// its mark has aged, while another of its kind can serve. The last one left is probed.
TEST_F(BaseHandler, ASilentServerIsNotProbedUntilItsMarkAgesWhileAnotherServes) {
  test_support::ManualClock clock;
  directory->AddServer(u"a", u"page", Start().ior);
  directory->AddServer(u"b", u"page", Start().ior);
  Build(handler, anyPage);
  handler.markSilent(Spec(u"a", u"page"));
  Build(handler, anyPage);
  EXPECT_THAT(Validities(handler), ElementsAre("a=2", "b=0"));

  clock.Advance(AbstractServerHandler::kCacheInterval / 2 + 1);
  Build(handler, anyPage);
  EXPECT_THAT(Validities(handler), ElementsAre("a=0", "b=0"));
}

TEST_F(BaseHandler, TheLastSilentServerOfItsKindIsProbedAndComesBackWhenItAnswers) {
  test_support::ManualClock clock;
  const BagPtr row = directory->AddServer(u"a", u"page", DeadIOR());
  Build(handler, anyPage);
  handler.markSilent(Spec(u"a", u"page"));
  Build(handler, anyPage);
  EXPECT_THAT(Validities(handler), ElementsAre("a=2"));

  row->SetProperty(ZQ_SERVER_IOR, Start().ior);
  Build(handler, anyPage);
  EXPECT_THAT(Validities(handler), ElementsAre("a=0"));
}

// A frozen server may be probed before anything has timed out on it, when it failed earlier.
TEST_F(BaseHandler, AProbeThatTimesOutMarksTheServerWhereverItIsListedAndIsNotRepeated) {
  test_support::ManualClock clock;
  const test_support::SilentPort frozen;
  const BagPtr row = directory->AddServer(u"a", u"page", Start().ior);
  Build(handler, Spec(u"", u"page", u"east"));
  Build(handler, Spec(u"", u"page", u"west"));
  handler.invalidateServer(Spec(u"", u"page", u"east"));

  row->SetProperty(ZQ_SERVER_IOR, ToSWCharString(frozen.Reference()));
  Build(handler, Spec(u"", u"page", u"east"));
  EXPECT_THAT(Validities(handler), ElementsAre("a=2", "a=2"));
  EXPECT_TRUE(handler.hasSilenceMark(u"a"));
  EXPECT_THAT(manager->silenced, ElementsAre("a")) << "the calls would not learn of it";
  EXPECT_EQ(log.Count(CapturedLog::Kind::kTrace, "probably has crashed"), 1u);
}

TEST_F(BaseHandler, TheLongestSilentIsProbedFirstAndTheOthersOfItsKindOnlyIfItFails) {
  test_support::ManualClock clock;
  const test_support::SilentPort frozen;
  directory->AddServer(u"b", u"page", ToSWCharString(frozen.Reference()));
  directory->AddServer(u"a", u"page", Start().ior);
  Build(handler, anyPage);
  handler.markSilent(Spec(u"a", u"page"));
  handler.markSilent(Spec(u"b", u"page"));
  Build(handler, anyPage);
  EXPECT_THAT(Validities(handler), UnorderedElementsAre("a=0", "b=2"));
  EXPECT_FALSE(log.Traced("name=b")) << "b was probed as well";
}

// A load has no more time than its caller's recovery: a probe that it has no time left for is not
// made, and one that the deadline cuts short shows nothing. The server stays failed, unmarked.
TEST_F(BaseHandler, AProbeWaitsNoLongerThanTheCallersRecoveryHasLeft) {
  const test_support::SilentPort frozen;
  ScriptedServer& failed = Start();
  const BagPtr row = directory->AddServer(u"a", u"page", failed.ior);
  Build(handler, anyPage);
  handler.invalidateServer(anyPage);
  int probes = 0;
  failed.onCall = [&] { ++probes; };
  {
    test_support::ManualClock clock;
    const RecoveryDeadline deadline(STimeSpan(1000));
    clock.Advance(1001);
    Build(handler, anyPage);
  }
  EXPECT_EQ(probes, 0);
  EXPECT_THAT(Validities(handler), ElementsAre("a=2"));

  // This one waits for real, a fifth of a second.
  row->SetProperty(ZQ_SERVER_IOR, ToSWCharString(frozen.Reference()));
  const auto start = std::chrono::steady_clock::now();
  {
    const RecoveryDeadline deadline(STimeSpan(200));
    Build(handler, anyPage);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kProbeTimeoutMs));
  EXPECT_THAT(Validities(handler), ElementsAre("a=2"));
  EXPECT_FALSE(handler.hasSilenceMark(u"a"));

  row->SetProperty(ZQ_SERVER_IOR, failed.ior);
  Build(handler, anyPage);
  EXPECT_EQ(probes, 1);
  EXPECT_THAT(Validities(handler), ElementsAre("a=0"));
}

TEST_F(BaseHandler, ATimeOutBoundsCallsToASilentServer) {
  const test_support::SilentPort silent;
  const std::string address = silent.Reference();
  const CORBA_Object_var original = manager->getORB()->string_to_object(address.c_str());
  CORBA_Object_var object = original;
  handler.setTimeoutPolicy(0, object);
  EXPECT_EQ(object.in(), original.in());
  handler.setTimeoutPolicy(50, object);
  EXPECT_THROW(object->_non_existent(), CORBA_NO_RESPONSE);
}

TEST_F(BaseHandler, AHostAddsToTheSelectListAndTheIndexes) {
  EXPECT_TRUE(handler.addQueryProperty(u"MY_SITE"));
  EXPECT_TRUE(handler.addQueryProperty(ZQ_CUID));
  EXPECT_FALSE(handler.addQueryProperty(0x1FFFFFF0));
  EXPECT_FALSE(handler.addQueryProperty(u""));
  EXPECT_FALSE(handler.addIndexProperty(u""));
  EXPECT_EQ(log.Assertions().size(), 3u);

  EXPECT_TRUE(handler.addIndexProperty(u"MY_SITE", DXNComparator));
  directory->AddServer(u"a", u"page")->SetPropString(u"MY_SITE", u"east");
  Build(handler, anyPage);
  EXPECT_EQ(directory->lastSelectList,
            u"ZQ_SERVER_NAME, ZQ_SERVER_KIND, ZQ_SERVER_IS_ALIVE, ZQ_SERVER_IOR, ZQ_TIMESTAMP, "
            u"ZQ_DISABLED, MY_SITE, ZQ_CUID");
  anyPage->setCriteria(u"MY_SITE = east:6400");
  EXPECT_THAT(Found(handler, anyPage), ElementsAre("a"));
}

}  // namespace
}  // namespace location_test
