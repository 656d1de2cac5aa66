// Eight threads call through proxies while servers of both kinds are killed and restarted at
// random, one of each kind always alive. Among the kills, servers fall silent: frozen, or cut off
// with their processes alive, each kind of server in turn. Now and then every central server falls
// silent at once: the calls of application servers must go on, and those that need a central
// server must end within the budget of so many silent members. A firewall cuts a server off where
// root and nftables allow it; elsewhere, or with -proxies, the servers are reached through proxies,
// which then hold their traffic and answer no new connection.
//
//   drill [-kills count] [-silences count] [-blackouts count] [-seed number]
//         [-servers count of each kind] -expected file[#heading] [-ssl] [-proxies] [-trace [file]]
//
// It fails if a call ends in anything but an answer or a documented error, or takes longer than one
// time-out and the time to reach a live server; if the library asserts or logs an error in a text
// that the file does not list; if a caller is not answered again after a kill or a silence; or if
// threads, descriptors or memory do not return to their level. The seed repeats what happens to the
// servers, but not what the threads make of it.

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <random>
#include <stop_token>
#include <thread>
#include <tuple>

#include "caller.h"
#include "levels.h"
#include "log_census.h"
#include "platform/base/environment.h"
#include "platform/base/logger.h"
#include "platform/base/number_text.h"
#include "platform/base/registry.h"
#include "platform/base/string_helper.h"
#include "platform/base/trace.h"
#include "platform/broker/properties.h"
#include "support/certificates.h"
#include "support/manual_clock.h"
#include "support/private_network.h"
#include "support/temp_registry.h"
#include "vekframework/ManagedSessions.h"
#include "vekframework/ServiceMgrFactory.h"
#include "vekframework/VEKFrameworkException.h"

using namespace Nimbra500;
using namespace Veklibhelper500;
using namespace test_support;

namespace drill {
namespace {

constexpr char kTraceSource[] = "Drill";

// The caches and the sessions' keys grow until every server has been met through every central
// server, which takes about a third of this.
constexpr std::int64_t kHeapAllowance = 96 * 1024;

// A caller needs a few calls at most to learn of the deaths so far.
constexpr std::int64_t kHopelessFailures = 100;

// Milliseconds, after which every periodic duty is due.
constexpr std::int32_t kLongestLeap = 300'000;

constexpr std::uint32_t kAnyErrorText = 61310;

// The least time-out that a call can have, so that silences are short.
constexpr std::chrono::milliseconds kTimeout(30'000);

// What a call may take, once it has timed out, to be answered elsewhere or given up.
constexpr std::chrono::milliseconds kReachLiveServer(5'000);

// A silence lasts until every caller has been answered again, which may take a few time-outs.
constexpr std::chrono::milliseconds kSilencePatience = 8 * kTimeout;

// What a call that needs a central server may take while none answers, for each silent member: a
// time-out, the fetch from its reference port (which costs 21 s to connect where it is cut off),
// and a probe.
constexpr std::chrono::milliseconds kEachSilentMember = kTimeout + std::chrono::seconds(21 + 3);

// When the keep-alive falls due after every central server has fallen silent.
constexpr std::chrono::seconds kKeepAliveDueInBlackout(2);

struct Options {
  std::int32_t kills = 12;
  std::int32_t silences = 0;
  std::int32_t blackouts = 0;  // Times that every central server falls silent at once.
  std::int32_t seed = static_cast<std::int32_t>(std::random_device()() >> 1);
  std::int32_t servers = 3;
  bool throughProxies = false;
};

enum class Silence { kFreeze, kCutOff };

// Each kind of silence for each kind of server, once in every four silences.
struct Silencing {
  Silence silence;
  bool isCentral;
  bool isEveryCentral = false;
};
constexpr Silencing kSilencings[] = {{Silence::kFreeze, true},
                                     {Silence::kFreeze, false},
                                     {Silence::kCutOff, true},
                                     {Silence::kCutOff, false}};

std::int64_t Milliseconds(Clock::duration length) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(length).count();
}

void ReadNumber(const CParamLineArgs& args, WideText name, std::int32_t& number) {
  SWCharString text;
  if (args.Lookup(name, text) && !SWCharStringConv::FromString(text, number)) {
    throw std::runtime_error(std::string("not a number: ") + ToSAnsiString(text).c_str());
  }
}

class Drill {
 public:
  Drill(const Options& options, LogCensus& census, PrivateNetwork* network)
      : m_options(options),
        m_census(census),
        m_network(network),
        m_random(options.seed),
        m_cluster({.recordsCalls = false, .behindProxies = options.throughProxies}) {
    for (int i = 1; i <= options.servers; ++i) {
      m_centrals.push_back(&m_cluster.AddCentralServer());
      m_workers.push_back(&m_cluster.AddServer("worker" + std::to_string(i), kApplicationKind));
    }
    AddUser(*m_centrals.front(), false);
    AddUser(*m_centrals.back(), true);

    // The broker keeps idle connections for many minutes, and the levels must not count them.
    OBProperties::instance()->setProperty("ooc.orb.client_timeout", "1");
  }

  bool Run() {
    WhileCalling([&] { WarmUp(); });
    if (!WaitUntil([] { return Levels::Now().connections == 0; })) {
      throw std::runtime_error("connections stay open");
    }
    m_events.reserve(m_events.size() + 2 * (m_options.kills + m_options.silences) +
                     2 * m_options.blackouts * m_centrals.size());
    const Levels before = Levels::Now();
    WhileCalling([&] { KillAndSilence(); });
    const bool isLevel = ReturnsTo(before);
    const Tally tally = Total();
    Report(tally);
    const bool isQuick = tally.slowest.length <= kTimeout + kReachLiveServer;
    if (!isQuick)
      std::cout << "That is longer than a time-out and the time to reach a live server\n";
    const bool isWithinBudget = tally.slowestWithoutCentral.length <= BlackoutBudget();
    if (!isWithinBudget) std::cout << "That is longer than the budget with no central server\n";
    const bool isLogExpected = ReportLog();
    return isLevel && tally.faults == 0 && isQuick && isWithinBudget && isLogExpected;
  }

 private:
  using Servers = std::vector<Server*>;

  std::uint32_t Below(std::size_t limit) { return m_random() % limit; }
  bool OneIn(std::size_t times) { return Below(times) == 0; }

  std::chrono::milliseconds BlackoutBudget() const {
    return static_cast<int>(m_centrals.size()) * kEachSilentMember;
  }

  // Two callers for each kind of server.
  void AddUser(Server& central, bool oneAsksEachTime) {
    const Logon logon = central.LogOn();
    for (const bool callsCentral : {false, true}) {
      m_callers.emplace_back(Role{logon, central.WideName(), callsCentral, false}, m_blackouts);
      m_callers.emplace_back(Role{logon, central.WideName(), callsCentral, oneAsksEachTime},
                             m_blackouts);
    }
  }

  // Begins and ends with all servers running and all callers at rest.
  void WhileCalling(const std::function<void()>& harm) {
    for (Caller& caller : m_callers) caller.Start();
    AwaitAnswers();
    harm();
    for (const Servers* servers : {&m_centrals, &m_workers}) {
      for (Server* server : *servers) Revive(*server);
    }
    AwaitAnswers();
    for (Caller& caller : m_callers) caller.Stop();
  }

  // Brings into being what the process makes once and keeps, so nothing here is left to chance:
  // the ciphers of a relogon alone outweigh the allowance. Pings and error texts have their share.
  void WarmUp() {
    for (Server* server : {m_centrals.front(), m_centrals.back(), m_workers.front()}) {
      Happens("killing", *server);
      server->Kill();
      AwaitAnswers();
      Revive(*server);
    }
    m_clock.Advance(kLongestLeap);
    VEKFrameworkException(VEKFrameworkException::MANUAL_RETRY, u"", kAnyErrorText).toString();
  }

  // The silences come at even intervals among the kills, in an order of the seed's.
  void KillAndSilence() {
    std::vector<Silencing> silences;
    while (std::ssize(silences) < m_options.silences) {
      std::vector<Silencing> round(std::begin(kSilencings), std::end(kSilencings));
      std::shuffle(round.begin(), round.end(), m_random);
      silences.insert(silences.end(), round.begin(), round.end());
    }
    silences.resize(m_options.silences);
    // The blackouts come evenly among them, frozen and cut off in turn.
    for (int done = 0; done < m_options.blackouts; ++done) {
      const Silence silence = done % 2 == 0 ? Silence::kFreeze : Silence::kCutOff;
      const auto at = m_options.silences * (done + 1) / (m_options.blackouts + 1) + done;
      silences.insert(silences.begin() + at, {silence, true, true});
    }

    const int events = static_cast<int>(silences.size());
    int killed = 0;
    for (int done = 0; done < events; ++done) {
      const int due = m_options.kills * (done + 1) / (events + 1);
      KillAtRandom(due - killed);
      killed = due;
      FallSilent(silences[done]);
    }
    KillAtRandom(m_options.kills - killed);
  }

  void KillAtRandom(int kills) {
    for (int done = 0; done < kills;) {
      // Now and then the next death comes while the callers still recover from the last.
      do {
        KillOne(OneIn(2) ? m_centrals : m_workers);
      } while (++done < kills && OneIn(3));
      AwaitAnswers();
    }
  }

  void KillOne(const Servers& servers) {
    Server& victim = ChooseVictim(servers);
    Happens("killing", victim);
    victim.Kill();
    // The central servers may notice it at once, or never.
    if (OneIn(2)) victim.Describe("ZQ_SERVER_IS_ALIVE", 0);
    if (OneIn(5)) Revive(victim);
  }

  // Lasts until every caller has been answered. The central servers go on listing the server.
  void FallSilent(const Silencing& kind) {
    if (kind.isEveryCentral) return Blackout(kind.silence);
    Server& victim = ChooseVictim(kind.isCentral ? m_centrals : m_workers, true);
    const bool freezes = kind.silence == Silence::kFreeze;
    const Hush hush = Hushing(kind.silence, victim);
    Happens(freezes ? "freezing" : "cutting off", victim);
    hush(true);
    {
      const RealPace pace(m_clock);
      AwaitAnswers(kSilencePatience);
    }
    const Event& silence = m_events.back();
    std::cout << "Every caller was answered " << Milliseconds(Clock::now() - silence.time)
              << " ms after " << silence.Describe()
              << (kind.isCentral ? ", a central server" : ", an application server") << std::endl;
    Happens(freezes ? "thawing" : "restoring", victim);
    hush(false);
  }

  // Silences `server` with true, and lets it speak again with false.
  using Hush = std::function<void(bool isSilent)>;
  Hush Hushing(Silence silence, Server& server) {
    if (silence == Silence::kFreeze) {
      return [&server](bool isSilent) { isSilent ? server.Freeze() : server.Thaw(); };
    }
    if (m_network) {
      return [this, ports = server.ListeningPorts()](bool isSilent) {
        isSilent ? m_network->CutOff(ports) : m_network->Restore(ports);
      };
    }
    return [&server](bool isSilent) {
      server.SetTraffic(isSilent ? FaultProxy::Mode::kDrop : FaultProxy::Mode::kPass);
    };
  }

  // Every central server falls silent at once, and the keep-alive falls due soon after. The
  // callers of application servers must be answered meanwhile, and the silence lasts until every
  // caller of a central server has failed, or the budget has passed. Once they speak again, every
  // caller must be answered within a time-out.
  void Blackout(Silence silence) {
    const bool freezes = silence == Silence::kFreeze;
    std::vector<Hush> hushes;
    for (Server* server : m_centrals) {
      Revive(*server);
      hushes.push_back(Hushing(silence, *server));
    }
    for (Server* server : m_centrals) Happens(freezes ? "freezing" : "cutting off", *server);
    const Clock::time_point start = Clock::now();
    ++m_blackouts;
    for (const Hush& hush : hushes) hush(true);
    for (Caller& caller : m_callers) caller.Mark();

    const auto isLiveServerAnswered = [](const Caller& caller) {
      return caller.CallsCentralServer() || caller.AsksEachTime() || caller.IsAnsweredSinceMark();
    };
    const auto hasCentralFailed = [](const Caller& caller) {
      return !caller.CallsCentralServer() || caller.FailuresSinceMark() > 0;
    };
    {
      const RealPace pace(m_clock);
      std::this_thread::sleep_for(kKeepAliveDueInBlackout);
      m_clock.Advance(ManagedSessions::PING_INTERVAL + 1);
      std::ignore = WaitUntil(
          [&] {
            return std::ranges::all_of(m_callers, isLiveServerAnswered) &&
                   std::ranges::all_of(m_callers, hasCentralFailed);
          },
          BlackoutBudget() + std::chrono::seconds(10));
    }
    std::cout << "With no central server answering, for " << Milliseconds(Clock::now() - start)
              << " ms after " << m_events.back().Describe() << " and the others" << std::endl;
    for (const Caller& caller : m_callers) {
      if (!isLiveServerAnswered(caller)) {
        std::cout << "No answer while no central server answers for " << caller.Describe()
                  << std::endl;
      }
    }
    const bool isAnswered = std::ranges::all_of(m_callers, isLiveServerAnswered);

    for (Server* server : m_centrals) Happens(freezes ? "thawing" : "restoring", *server);
    for (const Hush& hush : hushes) hush(false);
    ++m_blackouts;
    {
      const RealPace pace(m_clock);
      AwaitAnswers(kTimeout + kReachLiveServer);
    }
    if (!isAnswered) throw std::runtime_error("the calls of application servers did not go on");
  }

  // First brings back the victim, and others at random, so that at least one outlives it. One
  // that is `inUse` gave a caller its latest answer.
  Server& ChooseVictim(const Servers& servers, bool inUse = false) {
    for (Server* server : servers) {
      if (OneIn(2)) Revive(*server);
    }
    Servers candidates = servers;
    if (inUse) {
      std::erase_if(candidates, [&](const Server* server) {
        return std::ranges::none_of(
            m_callers, [&](const Caller& caller) { return caller.Server() == server->Name(); });
      });
    }
    if (candidates.empty()) throw std::runtime_error("no caller is answered by such a server");
    Server& victim = *candidates[Below(candidates.size())];
    Revive(victim);
    if (std::ranges::count_if(servers, &Server::IsRunning) == 1) {
      Revive(**std::ranges::find(servers, false, &Server::IsRunning));
    }

    // Pings and the ageing of caches fall due in the midst of it. After that the clock stands
    // still, so that no caller is rescued by them, but for the time that a silence lasts.
    if (OneIn(4)) m_clock.Advance(Below(kLongestLeap));
    return victim;
  }

  void Happens(const char* what, const Server& server) {
    VEK_TRACE("%1 %2", what, server.Name());
    m_events.push_back({Clock::now(), what, &server});
  }

  void Revive(Server& server) {
    if (server.IsRunning()) return;
    VEK_TRACE("Restarting %1", server.Name());
    server.Restart();
  }

  // Returns once every caller has had an answer to a call begun from now on.
  void AwaitAnswers(std::chrono::milliseconds patience = kPatience) {
    for (Caller& caller : m_callers) caller.Mark();
    const auto isSettled = [](const Caller& caller) {
      return caller.IsAnsweredSinceMark() || caller.FailuresSinceMark() >= kHopelessFailures;
    };
    const bool hangs =
        !WaitUntil([&] { return std::ranges::all_of(m_callers, isSettled); }, patience);

    bool isStuck = false;
    for (const Caller& caller : m_callers) {
      m_mostFailures = std::max(m_mostFailures, caller.FailuresSinceMark());
      if (caller.IsAnsweredSinceMark()) continue;
      isStuck = true;
      std::cout << "No answer after " << caller.FailuresSinceMark() << " failures for "
                << caller.Describe() << std::endl;
    }
    // That thread cannot be joined, and its stack tells more than anything else.
    if (hangs) {
      Report(Total());
      ReportLog();
      std::abort();
    }
    if (isStuck) throw std::runtime_error("the calls did not go on");
  }

  bool ReturnsTo(const Levels& before) {
    Levels after;
    const bool isLevel = WaitUntil([&] {
      after = Levels::Now();
      return after.threads <= before.threads && after.descriptors <= before.descriptors &&
             after.heapBytes <= before.heapBytes + kHeapAllowance;
    });
    std::cout << "Before: " << before << "\nAfter:  " << after << std::endl;
    return isLevel;
  }

  Tally Total() const {
    Tally tally;
    for (const Caller& caller : m_callers) tally += caller.Counts();
    return tally;
  }

  void Report(const Tally& tally) const {
    std::cout << tally.answered << " calls answered, " << tally.faults << " faults\n";
    for (const auto& [code, count] : tally.callErrors) {
      std::cout << count << " calls ended in error " << code << '\n';
    }
    for (const auto& [code, count] : tally.requestErrors) {
      std::cout << count << " requests for a service ended in error " << code << '\n';
    }
    std::cout << "Most failures of one caller after a kill or a silence: " << m_mostFailures
              << "\nSlowest call: " << Milliseconds(tally.slowest.length) << " ms, "
              << Since(tally.slowest.start) << ", " << tally.slowest.description << std::endl;
    if (m_options.blackouts > 0) {
      const TimedCall& slowest = tally.slowestWithoutCentral;
      std::cout << "Slowest call that needed a central server while none answered: "
                << Milliseconds(slowest.length) << " ms, " << Since(slowest.start) << ", "
                << slowest.description << std::endl;
    }
  }

  // When that was, from the latest event before it.
  std::string Since(Clock::time_point start) const {
    const auto latest =
        std::ranges::find_if(m_events.rbegin(), m_events.rend(),
                             [&](const Event& event) { return event.time <= start; });
    if (latest == m_events.rend()) return "begun before the first death";
    return "begun " + std::to_string(Milliseconds(start - latest->time)) + " ms after " +
           latest->Describe();
  }

  // True if every assertion and error was expected.
  bool ReportLog() const {
    bool isExpected = true;
    for (const auto& [text, count] : m_census.Counts()) {
      std::cout << count.times << (count.isExpected ? " times: " : " times, not expected: ") << text
                << '\n';
      isExpected = isExpected && count.isExpected;
    }
    std::cout << std::flush;
    return isExpected;
  }

  // Allocates nothing, so that the levels do not count the events.
  struct Event {
    std::string Describe() const { return what + (" " + server->Name()); }

    Clock::time_point time;
    const char* what;
    const Server* server;
  };

  const Options m_options;
  LogCensus& m_census;
  PrivateNetwork* const m_network;  // Null where the proxies cut servers off, or none is.
  std::mt19937 m_random;
  ManualClock m_clock;
  Cluster m_cluster;
  Servers m_centrals;
  Servers m_workers;
  const ServiceMgrFactoryInit m_manager;
  Blackouts m_blackouts = 0;
  std::deque<Caller> m_callers;
  std::int64_t m_mostFailures = 0;
  std::vector<Event> m_events;  // Of the servers.
};

}  // namespace
}  // namespace drill

int main(int argc, char** argv) try {
  const CParamLineArgs args(argc, argv);
  drill::Options options;
  drill::ReadNumber(args, u"kills", options.kills);
  drill::ReadNumber(args, u"silences", options.silences);
  drill::ReadNumber(args, u"blackouts", options.blackouts);
  drill::ReadNumber(args, u"seed", options.seed);
  drill::ReadNumber(args, u"servers", options.servers);
  if (options.servers < 2) throw std::runtime_error("one server of each kind must stay alive");
  SWCharString expected;
  if (!args.Lookup(u"expected", expected)) throw std::runtime_error("-expected is missing");
  std::cout << "Seed " << options.seed << std::endl;

  options.throughProxies = args.Lookup(u"proxies");
  std::optional<PrivateNetwork> network;
  if (options.silences + options.blackouts > 0 && !options.throughProxies) {
    try {
      network.emplace();
    } catch (const std::exception& failure) {
      std::cout << "No firewall here, so proxies cut servers off: " << failure.what() << std::endl;
      options.throughProxies = true;
    }
  }

  const TempRegistry registry;
  CompanyRegistry(u"YUB").WriteValue(u"ConnectionTimeout",
                                     SWCharString() << std::int32_t{drill::kTimeout.count()});
  // Seconds between the broker's looks for idle connections.
  SEnv::PutEnv(u"ORBscanGranularity=1");
  SLogger::Initialize(args);
  const CertificateFolder certificates;
  if (args.Lookup(u"ssl")) {
    // The servers inherit the variable, and with it the identity.
    certificates.Add("all");
    SEnv::PutEnv(u"TXR_CMDLINE=" + JoinStrings(certificates.Options("ssl", "all", {"all"}), u" "));
  }
  const auto census = std::make_shared<drill::LogCensus>(
      drill::ExpectedTexts::Read(ToSAnsiString(expected).c_str()), TraceFileInUse().c_str());
  SetLogSink(census);
  return drill::Drill(options, *census, network ? &*network : nullptr).Run() ? 0 : 1;
} catch (const std::exception& failure) {
  std::cout << "Failed: " << failure.what() << std::endl;
  return 1;
}
