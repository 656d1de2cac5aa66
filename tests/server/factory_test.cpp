#include <functional>

#include "factory_fixture.h"
#include "support/fake_resolver.h"
#include "support/manual_clock.h"
#include "support/wait.h"

namespace {

using namespace Nimbra500;
using namespace test_support;
using testing::IsEmpty;

TEST_F(FactoryTest, ReadsTheRequestPortText) {
  const std::pair<const char16_t*, int> cases[] = {
      {u"6410", 6410},
      {u"", 0},
      {u"64x", 0},
      {u"65536", 0},
      {u"nosuch", 0},
      {u"x:y", 0},
      {u"nosuch:6411", 6411},
      {u"6412:nosuch", 6412},
      {u"nosuch:70000", 0},
      {u"http:6413", CZQSocket::getportbyname("http", 6413)},
      {u"6414:http", CZQSocket::getportbyname("http", 6414)}};
  for (const auto& [text, port] : cases) {
    EXPECT_EQ(Make({.port = text})->portNumber(), port) << ToSAnsiString(text).view();
  }
}

TEST_F(FactoryTest, SplitsAnInterfaceName) {
  const char16_t* const cases[][3] = {
      {u"6400", u"-", u"6400"},     {u"", u"-", u""},
      {u"myhost", u"myhost", u"-"}, {u"6400:abc", u"-", u"6400:abc"},
      {u"::1", u"-", u"::1"},       {u"db:80", u"db", u"80"},
      {u"[::1]:80", u"::1", u"80"}, {u"fe80::1", u"fe80::1", u"-"},
      {u"db:http", u"db", u"http"}};
  for (const auto& [text, expectedHost, expectedPort] : cases) {
    SWCharString host = u"-";
    SWCharString port = u"-";
    Factory::GetInterfaceName(text, host, port);
    EXPECT_EQ(host + u" " + port, SWCharString(expectedHost) + u" " + expectedPort);
  }
}

TEST_F(FactoryTest, StartsReadyButDisabledAndRemembersWhen) {
  ManualClock clock;
  const auto factory = Make();
  const SDateTime start = SDateTime::GetCurrentDateTime();
  clock.Advance(60'000);

  EXPECT_EQ(SWCharString(CORBA_WString_var(factory->startTime()).view()),
            start.Format(u"ddd MMM dd HH:mm:ss yyyy", STimeZone::TZ_UTC()) + u"\n");
  EXPECT_TRUE(factory->isServerReady());
  EXPECT_TRUE(factory->isDisabled());
  factory->disableServer(false);
  EXPECT_FALSE(factory->isDisabled());
  EXPECT_FALSE(CORBA_WString_var(factory->getVersion()).view().empty());
  EXPECT_THAT(m_log.Assertions(), IsEmpty());
}

TEST_F(FactoryTest, NamesTheOperationThatItDoesNotSupply) {
  const auto factory = Make();
  const std::pair<const char16_t*, std::function<void()>> cases[] = {
      {u"newService", [&] { factory->newService(u"", u""); }},
      {u"newBrowser", [&] { factory->newBrowser(u"", u""); }},
      {u"newServices", [&] { factory->newServices({}, {}); }},
      {u"getServices", [&] { factory->getServices(); }},
      {u"getVEKSchema", [&] { factory->getVEKSchema(); }},
      {u"getServiceSchema", [&] { factory->getServiceSchema(u""); }},
      {u"isServerShutdown", [&] { factory->isServerShutdownPending(); }},
      {u"isShareable", [&] { factory->isShareable(); }},
      {u"isTerminateOnIdle", [&] { factory->isTerminateOnIdle(); }},
      {u"maxConnects", [&] { factory->maxConnects(); }},
      {u"currentConnects", [&] { factory->currentConnects(); }}};
  for (const auto& [reason, call] : cases) {
    try {
      call();
      ADD_FAILURE() << ToSAnsiString(reason).view();
    } catch (const Factory::connection_failure& failure) {
      EXPECT_EQ(SWCharString(failure.reason.view()), reason);
      EXPECT_EQ(failure.errNum, 1024);
      EXPECT_EQ(failure.severity, VEK_sev_error);
    }
  }
}

TEST_F(FactoryTest, NeedsANameOrAPort) {
  EXPECT_EQ(StartFailure(Make({.name = u""})).ErrCode(), FactoryException::ERR_Parameters);
}

TEST_F(FactoryTest, ListensInTheFamiliesThatItsInterfacesAskFor) {
  if (!HasIPv6()) GTEST_SKIP() << "no IPv6";
  const FakeResolver resolver;
  const struct {
    const char16_t* ipv4;
    const char16_t* ipv6;
    bool servesIPv4;
    bool servesIPv6;
  } cases[] = {
      {u"", u"", true, true},
      {u"localhost", u"", true, true},
      {u"127.0.0.1", u"", true, false},
      {u"", u"::1", false, true},
      {u"127.0.0.1", u"::1", true, true},
      {u"127.0.0.1", u"::", false, true},
      {u"0.0.0.0", u"::1", true, false},
      {u"nosuch", u"::1", false, true},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE((SAnsiString() << each.ipv4 << ' ' << each.ipv6).view());
    const auto factory = Start({.port = PortText(), .ipv4 = each.ipv4, .ipv6 = each.ipv6});
    EXPECT_EQ(Fetch("127.0.0.1") == factory.in(), each.servesIPv4);
    EXPECT_EQ(Fetch("::1") == factory.in(), each.servesIPv6);
  }
}

TEST_F(FactoryTest, ReportsAPortThatItCannotHaveAndLeavesNothingOpen) {
  if (!HasIPv6()) GTEST_SKIP() << "no IPv6";
  const FakeResolver resolver;
  const auto expectFailure = [&](const char16_t* ipv4, const char16_t* ipv6, const char* detail) {
    m_log.Clear();
    const auto factory = Make({.port = PortText(), .ipv4 = ipv4, .ipv6 = ipv6});
    const FactoryException failure = StartFailure(factory);
    EXPECT_EQ(failure.ErrCode(), FactoryException::ERR_Socket);
    EXPECT_EQ(failure.summary(), failure.toString() << detail << m_port.Port());
    EXPECT_TRUE(m_log.Traced("Could not listen on: "));
    return CZQSocket::is_port_in_use(true, {}, m_port.Port());
  };

  EXPECT_FALSE(expectFailure(u"nosuch", u"", "Fail to create socket or bind to port "));
  EXPECT_FALSE(expectFailure(u"", u"nosuch", "Fail to create socket or bind with IPv6 to port "));
  EXPECT_FALSE(
      expectFailure(u"192.0.2.1", u"", "Fail to create socket or bind with IPv4 to port "));
  const auto first = Start({.port = PortText()});
  EXPECT_TRUE(expectFailure(u"", u"", "Port is in use: "));
}

TEST_F(FactoryTest, MayBeKilledWhileOnlyTheBrokerHoldsIt) {
  Factory* const factory = Start({.port = PortText()})._retn();
  m_orb->connect(factory);
  CORBA_release(factory);

  factory->killServer(0);
  EXPECT_FALSE(Fetch());
  EXPECT_TRUE(m_log.Traced("<-- QUVASimpleFactory::~QUVASimpleFactory"));
}

TEST_F(FactoryTest, AGracefulStopWithoutAValidTimeOutLeavesTheProcessAlone) {
  const auto factory = Start({.port = PortText()});
  for (const char16_t* options :
       {u"", u"-stoptimeoutsec", u"-stoptimeoutsec -1", u"-stoptimeoutsec 0x"}) {
    const HostingServer host(options);
    factory->killServer(Factory::kGracefulStop);
    ASSERT_TRUE(WaitUntil([&] { return host.Stops() == 1 && host.IsIdle(); }));
  }
  EXPECT_TRUE(Fetch());

  factory->killServer(Factory::kGracefulStop);
  EXPECT_TRUE(m_log.WaitFor(Kind::kAssertion, "pServer"));
}

}  // namespace
