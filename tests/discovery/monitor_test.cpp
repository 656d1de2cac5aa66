#include <filesystem>
#include <future>

#include "fixture.h"
#include "support/manual_clock.h"
#include "support/temp_folder.h"

namespace {

using namespace Nimbra500;
using namespace test_support;
using testing::ElementsAre;
using testing::IsEmpty;

// The clock stands still, so a wait that ends was ended on purpose.
class MonitorTest : public DiscoveryTest {
 protected:
  std::size_t Cycles() const { return m_log.Count(Kind::kTrace, "run: LocateNamingService"); }

  ManualClock m_clock;
};

TEST_F(MonitorTest, FollowsANameServerThatComesUpLateAndAFactoryThatDies) {
  NameServer names(NameServer::State::kDown);
  Manager manager = MakeManager(names.Uri());
  manager.Start(m_listener);
  ASSERT_TRUE(m_clock.WaitForSleeper(5000));
  EXPECT_EQ(m_log.Count(Kind::kTrace, "Fail to connect to the name server"), 2);

  names.Start();
  JobServer alpha("alpha", names.Uri()), beta("beta", names.Uri());
  m_clock.Advance(5000);
  ASSERT_TRUE(m_clock.WaitForSleeper(60000));
  EXPECT_THAT(m_listener->Take(), ElementsAre("+site.alpha", "+site.beta"));

  // Its entry stays in the name service.
  alpha.process.Kill();
  for (int cycle = 0; cycle < 2; ++cycle) {
    m_clock.Advance(60000);
    ASSERT_TRUE(m_clock.WaitForSleeper(60000));
  }
  EXPECT_THAT(m_listener->Take(), ElementsAre("-site.alpha"));

  // Losing the name server costs no factory.
  names.Kill();
  manager.RefreshServers();
  ASSERT_TRUE(m_clock.WaitForSleeper(60000));
  EXPECT_TRUE(m_log.Traced("cannot find servers specified by [%:job]"));
  EXPECT_THAT(manager.Known(), ElementsAre("site.beta"));
  EXPECT_THAT(m_log.Assertions(), IsEmpty());
}

TEST_F(MonitorTest, HurriesForTwelveWaitsAndThenKeepsItsInterval) {
  SetOption(u"PingServerInterval", u"30");
  Manager manager = MakeManager();
  manager.Start(nullptr);
  for (int wait = 0; wait < 12; ++wait) {
    ASSERT_TRUE(m_clock.WaitForSleeper(5000));
    m_clock.Advance(5000);
  }
  ASSERT_TRUE(m_clock.WaitForSleeper(30000));
  EXPECT_EQ(Cycles(), 13);

  for (const auto& [set, wait] : {std::pair(700, 700), {0, 60000}}) {
    manager.SetRefreshServerTimer(set);
    manager.RefreshServers();
    ASSERT_TRUE(m_clock.WaitForSleeper(wait));
  }
  EXPECT_EQ(Cycles(), 15);
  EXPECT_FALSE(m_log.Traced("Initializing name service"));
}

TEST_F(MonitorTest, UnusableTimesInTheRegistryGiveTheDefaults) {
  const JobServer server("alpha");
  Manager manager = MakeManager();
  manager.SetMachPorts(u"127.0.0.1", {server.port.Port()});
  for (const char16_t* value : {u"", u"0", u"-3", u"7s", u"2147484"}) {
    SCOPED_TRACE(ToSAnsiString(value).c_str());
    SetOption(u"PingServerInterval", value);
    SetOption(u"PingServerTimeout", value);
    m_log.Clear();
    manager.Start(nullptr);
    ASSERT_TRUE(m_clock.WaitForSleeper(60000));
    EXPECT_TRUE(m_log.Traced("non_existent timeout is 10"));
    manager.Stop();
  }
}

TEST_F(MonitorTest, StopEndsAWaitAtOnceAndKeepsWhatIsKnown) {
  NameServer names;
  const JobServer server("alpha", names.Uri());
  Manager manager = MakeManager(names.Uri());
  manager.Start(m_listener);
  EXPECT_EQ(manager.GetNumKnownServers(), 1);
  ASSERT_TRUE(m_clock.WaitForSleeper(60000));

  manager.Stop();
  EXPECT_EQ(Cycles(), 1);
  EXPECT_EQ(m_listener->GetRefCount(), 1);
  EXPECT_EQ(manager.GetNumKnownServers(), 1);
  manager.RefreshServers();

  manager.Start(m_listener);
  ASSERT_TRUE(m_clock.WaitForSleeper(60000));
  EXPECT_EQ(m_log.Count(Kind::kTrace, "Initializing name service"), 2);
  EXPECT_THAT(m_listener->Take(), ElementsAre("+site.alpha"));
}

TEST_F(MonitorTest, ASecondStartKeepsTheThreadAndTakesTheNewListener) {
  Manager manager = MakeManager();
  manager.Start(m_listener);
  manager.Start(nullptr);
  EXPECT_TRUE(m_log.Asserted("!m_hThread"));
  EXPECT_EQ(m_listener->GetRefCount(), 1);

  ASSERT_TRUE(m_clock.WaitForSleeper(5000));
  manager.Stop();
  EXPECT_EQ(Cycles(), 1);
  EXPECT_THAT(ClockControl::PendingWaits(), IsEmpty());
}

TEST_F(MonitorTest, OutlivesAListenerThatThrowsAndStopsWhileOneCallsBack) {
  const JobServer server("alpha");
  Manager manager = MakeManager();
  m_listener->decide = []() -> bool { throw std::runtime_error("no"); };
  manager.Start(m_listener);
  ASSERT_TRUE(m_clock.WaitForSleeper(5000));

  manager.SetMachPorts(u"127.0.0.1", {server.port.Port()});
  manager.RefreshServers();
  ASSERT_TRUE(m_clock.WaitForSleeper(5000));
  EXPECT_TRUE(m_log.Traced("Name(jobs): unknown exception!"));

  std::promise<void> asked;
  m_listener->decide = [&] {
    asked.set_value();
    EXPECT_TRUE(m_log.WaitFor(Kind::kTrace, "waiting for QUVASimpleFactoryMgr <jobs>"));
    manager.RefreshServers();
    return true;
  };
  manager.RefreshServers();
  asked.get_future().wait();
  manager.Stop();
  EXPECT_THAT(manager.Known(), ElementsAre("alpha"));
}

TEST_F(MonitorTest, NeverTracesTheRouteOfItsNameServer) {
  const NameServer names(NameServer::State::kDown);
  MakeManager(SWCharString(u"socks://5;user:secret@proxy:1080/") + names.Uri(), u"COM.Morveth.VEK")
      .Start(nullptr);
  EXPECT_FALSE(m_log.Traced("secret"));
  EXPECT_TRUE(m_log.Traced(
      FormatText("m_nameServerURI[%1], m_targetContextName[com.morveth.vek]", names.Uri())));
  EXPECT_TRUE(m_log.Traced("slow response time"));
}

TEST(MonitorHostTest, LoadsTheNameServiceClientOnFirstNeedAndSurvivesWithoutIt) {
  const NameServer names;
  const JobServer server("alpha", names.Uri());
  const auto run = [&](const ChildProcess::Environment& environment) {
    ChildProcess host(BuiltProgram("monitor_host"), {ToSAnsiString(names.Uri()).c_str()},
                      environment);
    const std::vector lines{host.ReadLine(), host.ReadLine()};
    EXPECT_EQ(host.Wait(), 0);
    return lines;
  };
  EXPECT_THAT(run({}), ElementsAre("1", "started"));

  // The client is looked for beside the library that loads it.
  const TempFolder folder;
  const std::filesystem::path base = VEK_BASE_LIBRARY;
  std::filesystem::copy_file(base, folder.PathOf(base.filename().string()));
  folder.Write("liborvask140w.so", "damaged");
  EXPECT_THAT(run({{"LD_LIBRARY_PATH", folder.Path()}}), ElementsAre("0", "failed 2"));
}

}  // namespace
