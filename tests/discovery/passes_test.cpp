#include "../server/name_client.h"
#include "fixture.h"
#include "support/manual_clock.h"

namespace {

using namespace Nimbra500;
using namespace test_support;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

// The parameter says whether the passes are synchronous: both sorts must come to the same result.
class PassesTest : public DiscoveryTest, public testing::WithParamInterface<bool> {
 protected:
  void Cycle(Manager& manager) const {
    manager.LocateNamingService();
    manager.SendPingToNewServers(GetParam());
    manager.SendPingToAllServers(GetParam());
  }

  // Gives the manager its listener. Its own thread then sleeps for good.
  void Start(Manager& manager) const {
    manager.Start(m_listener);
    ASSERT_TRUE(m_clock.WaitForSleeper(5000));
  }

  ManualClock m_clock;
};

INSTANTIATE_TEST_SUITE_P(, PassesTest, testing::Bool());

TEST_P(PassesTest, FindsOnlyFactoriesOfItsKindInItsContext) {
  const NameServer names;
  const JobServer server("alpha");
  const auto factory = server.Factory(m_orb);
  const CORBA_Object_var stranger =
      m_orb->string_to_object(FormatText("corbaloc::%1/NameService", names.Uri()).c_str());

  const NameClient client(names.Uri());
  ASSERT_EQ(client.Register(u"s_te", u"one", u"J_B", factory), NS_NoError);
  ASSERT_EQ(client.Register(u"s_te.east", u"two", u"j_b", factory), NS_NoError);
  ASSERT_EQ(client.Register(u"s_te", u"stranger", u"j_b", stranger), NS_NoError);
  // These would match if "_" were taken for a wildcard.
  ASSERT_EQ(client.Register(u"s_te", u"other-kind", u"job", factory), NS_NoError);
  ASSERT_EQ(client.Register(u"site", u"other-context", u"j_b", factory), NS_NoError);

  Manager manager(m_orb, u"j_b", names.Uri(), u"S_TE", u"jobs");
  Cycle(manager);
  EXPECT_THAT(manager.Known(), ElementsAre("s_te.east.two", "s_te.one"));
  EXPECT_TRUE(m_log.Traced("mismatch in the idl"));
  EXPECT_EQ(m_log.Traced("There are 2 servers to ping"), !GetParam());
  EXPECT_FALSE(m_log.Traced("could not add factories"));

  Manager fromRoot = MakeManager(names.Uri(), u"");
  Cycle(fromRoot);
  EXPECT_THAT(fromRoot.Known(), ElementsAre("s_te.other-kind"));
  EXPECT_THAT(m_log.Assertions(), IsEmpty());
}

TEST_P(PassesTest, ABadPortHidesNoOther) {
  JobServer alpha("alpha"), dead("dead");
  const ScriptedPort stale(TextOf(dead.Factory(m_orb))), garbled(u"IOR:xyz");
  dead.process.Kill();
  Manager manager = MakeManager();
  Start(manager);

  manager.SetMachPorts(u"gone.invalid", {1});
  manager.SetMachPorts({{u"127.0.0.1",
                         {dead.port.Port(), stale.Address().port, garbled.Address().port,
                          alpha.port.Port(), alpha.port.Port()}}});
  m_log.Clear();
  Cycle(manager);
  // A synchronous pass finds the second port's server indexed already; the pinged are each offered.
  if (GetParam()) {
    EXPECT_THAT(m_listener->Take(), ElementsAre("+alpha"));
  } else {
    EXPECT_THAT(m_listener->Take(), ElementsAre("+alpha", "+alpha"));
  }
  EXPECT_FALSE(m_log.Traced("gone.invalid"));
  EXPECT_TRUE(m_log.Traced("could not add factories"));
}

TEST_P(PassesTest, OffersEachOfTwoNamesThatDifferOnlyInCase) {
  const NameServer names;
  Manager manager = MakeManager(names.Uri());
  Start(manager);
  const JobServer server("alpha");
  const auto factory = server.Factory(m_orb);
  const NameClient client(names.Uri());
  ASSERT_EQ(client.Register(u"Site", u"A", u"job", factory), NS_NoError);
  ASSERT_EQ(client.Register(u"Site", u"a", u"job", factory), NS_NoError);

  Cycle(manager);
  // The index ignores case, so the later offer replaces the earlier.
  ASSERT_EQ(manager.GetNumKnownServers(), 1);
  const std::vector<std::string> offers = m_listener->Take();
  if (GetParam()) {
    EXPECT_EQ(offers.size(), 1u);
  } else {
    EXPECT_THAT(offers, UnorderedElementsAre("+site.A", "+site.a"));
  }
  Manager::ServDesc indexed;
  ASSERT_TRUE(manager.m_index.Lookup(u"site.a", indexed));
  EXPECT_EQ("+" + std::string(ToSAnsiString(indexed.name)), offers.back());
}

TEST_P(PassesTest, AListenerThatDeclinesIsAskedAgain) {
  JobServer server("alpha");
  Manager manager = MakeManager();
  Start(manager);
  manager.SetMachPorts(u"127.0.0.1", {server.port.Port()});
  const auto knownAfter = [&](bool answer) {
    m_listener->decide = [answer] { return answer; };
    Cycle(manager);
    return manager.GetNumKnownServers();
  };

  EXPECT_EQ(knownAfter(false), 0);
  EXPECT_EQ(knownAfter(true), 1);
  EXPECT_EQ(knownAfter(true), 1);
  server.process.Kill();
  EXPECT_EQ(knownAfter(false), 1);
  EXPECT_EQ(knownAfter(true), 0);
  EXPECT_THAT(m_listener->Take(), ElementsAre("+alpha", "+alpha", "-alpha", "-alpha"));
  EXPECT_FALSE(m_log.Traced("could not remove factories"));
}

TEST_P(PassesTest, DropsAFactoryThatIsWithdrawnThoughItsProcessListens) {
  const JobServer server("alpha");
  const auto factory = server.Factory(m_orb);
  Manager manager = MakeManager();
  Start(manager);
  EXPECT_FALSE(manager.AddServer(u"nil", nullptr));
  m_listener->decide = [] { return false; };
  EXPECT_TRUE(manager.AddServer(u"declined", factory));
  m_listener->decide = [] { return true; };
  EXPECT_TRUE(manager.AddServer(u"Alpha", factory));
  EXPECT_FALSE(manager.AddServer(u"ALPHA", factory));
  EXPECT_THAT(manager.Known(), ElementsAre("Alpha"));

  factory->killServer(0);
  EXPECT_FALSE(manager.AddServer(u"late", factory));
  m_listener->decide = [&] { return manager.m_index.RemoveKey(u"alpha"); };
  Cycle(manager);
  EXPECT_THAT(m_listener->Take(), ElementsAre("+declined", "+Alpha", "-Alpha"));
  EXPECT_EQ(m_log.Traced("non_existent determines"), !GetParam());
  EXPECT_TRUE(m_log.Traced("could not remove factories"));
}

TEST_P(PassesTest, AFactoryThatHangsCountsAsDeadAndHoldsNoPassUp) {
  // Costs two pings that time out, 1 s of real time each.
  const NameServer names;
  SetOption(u"PingServerTimeout", u"1");
  Manager manager = MakeManager(names.Uri());
  Start(manager);
  JobServer server("alpha", names.Uri());
  const auto isKnown = [&] { return Cycle(manager), manager.GetNumKnownServers() == 1; };
  ASSERT_TRUE(WaitUntil(isKnown));

  server.process.Freeze();
  EXPECT_FALSE(isKnown());
  EXPECT_FALSE(isKnown());
  server.process.Thaw();
  EXPECT_TRUE(WaitUntil(isKnown));
}

}  // namespace
