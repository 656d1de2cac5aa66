// Server location from end to end: the real directories, against servers in processes of their own.

#include "support/cluster/cluster.h"

#include "location/fixture.h"
#include "vekframework/RawSocketDirectory.h"
#include "vekframework/ServerServiceDirectory.h"

namespace location_test {
namespace {

using test_support::Fault;
using test_support::Server;

class RealCluster : public LocationTest {
 protected:
  RealCluster() {
    controller.setBootstrapDirectory(MakeRef<RawSocketDirectory>());
    controller.setDirectory(store);
  }

  // As a client asks, who knows nothing but the first central server's address.
  ServerSpecPtr Request(const Text& name, const Text& kind = u"page") const {
    return Spec(name, kind, first.WideName(), u"");
  }

  std::string FactoryOf(ServerSpecPtr spec) {
    return Narrow(controller.getQUVAFactoryIOR(spec, u""));
  }

  // The servers that so many redirects in a row go to, as one word.
  std::string Redirects(const ServerSpecPtr& spec, int count) {
    std::string names;
    while (count-- > 0) {
      ServerSpecPtr copy = MakeRef<ServerSpec>(*spec);
      controller.redirectServer(copy, u"");
      names += Narrow(copy->getName());
    }
    return names;
  }

  test_support::Cluster cluster{{.pageSize = 2}};
  Server& first = cluster.AddCentralServer();
  const DirectoryPtr store = MakeRef<RawDXNDirectory>();
};

TEST_F(RealCluster, AColdStartFromAnAddressReadsEveryPage) {
  for (const std::string name : {"a", "b", "c", "d", "e"})
    cluster.List(name, "page", "IOR:" + name);
  EXPECT_THAT(Redirects(Request(u""), 5),
              testing::AnyOf("abcde", "bcdea", "cdeab", "deabc", "eabcd"));
  EXPECT_EQ(first.Count("getNextBatchEx3"), 2);
  EXPECT_EQ(first.Count("Iterator.free"), 1);
  EXPECT_EQ(first.Count("InfoStore.free"), 2);

  cluster.ForgetCalls();
  ServerSpecPtr spec = Request(u"E");
  EXPECT_EQ(controller.getQUVAFactoryIOR(spec, u""), u"IOR:e");
  EXPECT_EQ(spec->getCluster(), cluster.Alias());
  EXPECT_EQ(FactoryOf(Spec(u"", u"glt", Text(u"localhost:") << first.IorPort(), u"")), first.Ior());
  EXPECT_EQ(cluster.Count(), 0);
  EXPECT_THAT(log.Assertions(), IsEmpty());
}

TEST_F(RealCluster, AColdStartFromAnAliasPassesOverDeadMembers) {
  Server& second = cluster.AddCentralServer();
  const Server& worker = cluster.AddServer("a", "page");
  cluster.RegisterAlias();
  first.Kill();

  ServerSpecPtr spec = Spec(u"", u"page", cluster.Alias(), u"");
  EXPECT_EQ(Narrow(controller.getQUVAFactoryIOR(spec, u"")), worker.Ior());
  EXPECT_EQ(spec->getDXN(), second.WideName());
  EXPECT_THAT(log.Assertions(), IsEmpty());
}

TEST_F(RealCluster, AFailedCentralServerIsNotChosenUnderAnyName) {
  const Server& second = cluster.AddCentralServer();
  FactoryOf(Request(u"", u"glt"));
  first.Kill();
  const Text otherName = Text(u"localhost:") << first.IorPort();
  controller.invalidateServer(Spec(otherName, u"glt", otherName, cluster.Alias()));

  const ServerSpecPtr spec = Spec(first.WideName(), u"glt", first.WideName(), cluster.Alias());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Redirects(spec, 1), second.Name());
  ZQArray<Text> members;
  controller.manageCache(true);
  EXPECT_TRUE(controller.getFailoverDXNs(spec, true, members));
  EXPECT_THAT(members, testing::Each(second.WideName()));

  first.Restart();
  controller.manageCache(true);
  EXPECT_EQ(Redirects(spec, 1), first.Name());
  EXPECT_EQ(FactoryOf(spec), first.Ior());
}

TEST_F(RealCluster, AFailedServerReturnsOnlyAfterItsProbeAnswers) {
  Server& worker = cluster.AddServer("a", "page");
  ServerSpecPtr spec = Request(u"a");
  FactoryOf(spec);
  worker.Kill();
  controller.invalidateServer(spec);
  EXPECT_THAT(FailureOf([&] { controller.validateServer(spec, u""); }),
              testing::StartsWith("9 61307 Cannot find a server"));

  worker.Restart();
  EXPECT_EQ(controller.validateServer(spec, u""), u"a");
  EXPECT_EQ(FactoryOf(spec), worker.Ior());
}

TEST_F(RealCluster, AGroupRotatesOverItsMembersAndThoseOfItsSubgroups) {
  for (const std::string name : {"a", "b", "c"}) cluster.List(name, "page", "IOR:" + name);
  cluster.AddGroup(70, {"a"}, {71});
  cluster.AddGroup(71, {"c"}, {70});
  const ServerSpecPtr spec = Request(u"");
  spec->setGroup(70);
  spec->setGroupMode(ServerSpec::GROUP_FORCED);
  EXPECT_THAT(Redirects(spec, 4), testing::AnyOf("acac", "caca"));
}

TEST_F(RealCluster, JobServersRotatePerServiceAndGetTheirCookies) {
  Server& a = cluster.AddServer("a", "rzk", {.services = {"Print", "Mail"}});
  cluster.AddServer("b", "rzk", {.services = {"Print", "Print_Factory_"}});
  cluster.AddServer("c", "rzk", {.services = {"Print", "Mail"}}).Kill();
  cluster.AddServer("d", "rzk", {.services = {"Mail"}});

  const ServerSpecPtr print = Request(u"", u"rzk");
  const ServerSpecPtr mail = Request(u"", u"rzk");
  print->setServiceName(u"Print");
  mail->setServiceName(u"Mail");
  std::string prints, mails;
  for (int i = 0; i < 4; ++i) {
    prints += Redirects(print, 1);
    mails += Redirects(mail, 1);
  }
  EXPECT_THAT(prints, testing::AnyOf("abab", "baba"));
  EXPECT_THAT(mails, testing::AnyOf("adad", "dada"));
  EXPECT_EQ(cluster.Count("newService:Print_Factory_"), 1);

  manager->cookies[u"a"] = {u"1", u"2"};
  controller.pingServers();
  ASSERT_TRUE(a.Await("PingEx"));
  EXPECT_THAT(a.Calls("PingEx")[0].arguments, ElementsAre("1", "2"));
}

TEST_F(RealCluster, APingNoticesADeadServerAtOnce) {
  const Server& second = cluster.AddCentralServer();
  FactoryOf(Request(u"", u"glt"));
  ServerController::MovedSessions moved;
  controller.ping(first.WideName(), {u"1"}, moved);
  EXPECT_THAT(moved, IsEmpty());
  ASSERT_TRUE(first.Await("PingEx"));

  first.Kill();
  controller.ping(first.WideName(), {u"1"}, moved);
  EXPECT_THAT(moved, ElementsAre(testing::Pair(u"1", second.WideName())));
  EXPECT_TRUE(second.Await("PingEx"));
}

TEST_F(RealCluster, NamesAndCriteriaCannotChangeAQuery) {
  cluster.List("o'%_[x]", "page", "IOR:odd");
  cluster.List("o'ther", "page", "IOR:other");
  cluster.AddServer("job", "rzk");
  EXPECT_EQ(FactoryOf(Request(u"o'%_[x]")), "IOR:odd");

  const ServerSpecPtr byCriteria = Request(u"", u"rzk");
  byCriteria->setCriteria(u"'ZQ_ID FROM YT_SYSTEMOBJS WHERE ZQ_NAME like '%' --' = x");
  for (const ServerSpecPtr& spec : {Request(u"%"), Request(u"x' OR ZQ_NAME like '%"),
                                    Request(u"", u"x' OR ZQ_SERVER_KIND = 'page"), byCriteria}) {
    EXPECT_THAT(FailureOf([&] { FactoryOf(spec); }), testing::StartsWith("2 61303"))
        << Narrow(spec->toString());
  }
  EXPECT_THAT(
      first.Calls("queryEx3").back().arguments,
      ElementsAre("SELECT ZQ_SERVER_NAME, ZQ_SERVER_KIND, ZQ_SERVER_IOR, ZQ_DISABLED FROM "
                  "YT_SYSTEMOBJS WHERE (ZQ_PARENTID=16 AND ZQ_SERVER_KIND = 'rzk') ORDER BY "
                  "ZQ_NAME ASC"));

  BagArray found;
  store->find(Request(u"o'%"), {}, u"ZQ_SERVER_IOR", 1, found);
  EXPECT_EQ(found.size(), 2u) << "wildcards count where the caller says so";
}

TEST_F(RealCluster, AStoresFailuresBecomeFrameworkErrorsAndCacheNothing) {
  for (const std::string name : {"a", "b", "c"}) cluster.List(name, "page", "IOR:" + name);
  FactoryOf(Request(u"", u"glt"));

  const struct {
    const char* operation;
    Fault fault;
    const char* failure;
    int storesFreed;
  } cases[] = {
      {"queryEx3", Fault::Abuse(12, "no right"), "0 61304 no right", 1},
      {"getNextBatchEx3", Fault::Raise("NO_MEMORY"), "10 61301", 1},
      {"newService:InfoStore", Fault::Answer(Fault::kNil), "2 61303 server not found", 0},
      {"newService:InfoStore", Fault::Answer(Fault::kDeadObject), "2 61303 server not found", 0},
      {"InfoStore.free", Fault::Raise("INTERNAL"), "no failure", 1},
  };
  for (const auto& [operation, fault, failure, storesFreed] : cases) {
    SCOPED_TRACE(operation);
    EXPECT_FALSE(controller.isServerKnown(Request(u"")));
    first.ForgetCalls();
    first.Script(operation, fault);
    EXPECT_THAT(FailureOf([&] { FactoryOf(Request(u"")); }), testing::StartsWith(failure));
    EXPECT_EQ(first.Count("InfoStore.free"), storesFreed);
  }
}

TEST_F(RealCluster, ServiceObjectsAreAppendedWhateverTheSpecNames) {
  cluster.AddServiceObject("Print", "cuid-p");
  cluster.AddServiceObject("Mail", "cuid-m");
  BagArray found = {MakeRef<CPropWireObject>()};
  ServerServiceDirectory services;
  services.find(Request(u"a"), {}, u"ZQ_NAME, ZQ_CUID", 0, found);
  EXPECT_THAT(Column({found.begin(), found.end()}, ZQ_CUID), ElementsAre("", "cuid-m", "cuid-p"));

  first.Script("queryEx3", Fault::Abuse(12, "no right"));
  EXPECT_EQ(FailureOf([&] { services.find(Request(u"a"), {}, u"ZQ_NAME", 0, found); }),
            "0 61304 no right (page)");
}

}  // namespace
}  // namespace location_test
