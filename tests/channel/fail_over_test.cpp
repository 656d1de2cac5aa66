// A call outlives the central server that its session was on.

#include <chrono>
#include <future>

#include "channel/fixture.h"
#include "idl/vek_s_proxy.h"
#include "platform/base/environment.h"
#include "platform/base/string_helper.h"
#include "support/certificates.h"
#include "support/manual_clock.h"
#include "support/own_process.h"
#include "support/session_helper.h"
#include "support/temp_registry.h"
#include "vekframework/ConfChannelHelper.h"
#include "vekframework/VEKServiceTemplate.h"
#include "vekframework/services/ServiceMgr.h"
#include "veklibhelper/service_names.h"

namespace channel_test {
namespace {

using namespace testing;

// It sets this process up for SSL, which must come before its first use of the network.
const test_support::OwnProcess kOwnProcess("CentralServerDiesUnderTls.*");

// Must be the operation that SessionService::Ask calls, because faults are scripted and calls
// counted under this name.
constexpr char kCall[] = "GetUserInfo";

// A client of the session service with a single call, Ask, whose result is one string: the
// answering server's name or the error.
class SessionService
    : public VEKServiceTemplate<VEKSERVICES_NAMESPACE::VEK_VEKs_SessionBatchExProxy, SessionHelper,
                                SessionHelperFactory> {
 public:
  // A service on the central server is given that server's name as its target. For another kind
  // the name stays empty, and a server of that kind has to be found. The central server is passed
  // in both cases, since the session lives there.
  SessionService(const Server& central, const Logon& logon, const Text& kind = ServerKinds::DXN)
      : VEKServiceTemplate(kind == ServerKinds::DXN ? central.WideName() : Text(),
                           central.WideName(), {}, logon.uri, logon.token),
        m_kind(kind) {
    // Not possible from the base class's constructor, where the overrides below are not yet in
    // effect and m_kind has no value.
    Bind();
  }

  Text ServiceName() const override { return u"Session"; }
  Text ServerKind() const override { return m_kind; }

  // The name of the server that answers, or the error.
  std::string Ask() {
    CORBA_WString_var server, sessionId, instance, service;
    const std::string outcome = OutcomeOf(
        [&] { GetUserInfo(server.out(), sessionId.out(), instance.out(), service.out()); });
    // Set from this call's own variable after a failure too, so that the id from an earlier call
    // does not linger.
    answeredFor = sessionId.view();
    return outcome == "done" ? ToUtf8(server.view()) : outcome;
  }

  Text answeredFor;

 private:
  const Text m_kind;
};

class CentralServerDies : public ChannelFixture {
 protected:
  // Starts from the first logon whenever it is called, even if the session has moved to another
  // server since.
  CSmartRefCountPtr<SessionService> Connect() { return MakeRef<SessionService>(m_first, m_logon); }

  // Expects that the service's last Ask succeeded, since it compares answeredFor with the URI. The
  // id must be a new one, and the URI, the token and the binding must all have moved to the given
  // server.
  void ExpectNewSessionAt(const Server& central, SessionService& service) {
    EXPECT_THAT(ToUtf8(service.answeredFor),
                AllOf(StartsWith("sid"), Ne(ToUtf8(m_logon.sessionId))));
    EXPECT_EQ(service.m_managedSvc->getURI(),
              u"quva:iiop://" + central.WideName() + u";ZQ_SESSIONID=" + service.answeredFor);
    EXPECT_THAT(ToUtf8(service.m_managedSvc->getToken()), StartsWith(central.Name() + "@tok"));
    EXPECT_EQ(service.BoundDXN(), central.WideName());
  }

  // Runs after each test of this fixture: no session id or token, such as "sid1" or "tok1", may
  // have reached the traces, assertions or events.
  void TearDown() override {
    for (const auto& messages : {m_log.Traces(), m_log.Assertions(), m_log.Events()}) {
      EXPECT_THAT(messages, Each(Not(ContainsRegex("(sid|tok)[0-9]"))));
    }
  }

  // The order matters: members are initialised as they are declared, so the second server has
  // joined the cluster before the session is made on the first.
  Server& m_second = m_cluster.AddCentralServer();
  const Logon m_logon = m_first.LogOn();
};

TEST_F(CentralServerDies, TheSessionMovesOnAsOftenAsThatHappens) {
  const auto service = Connect();
  ASSERT_EQ(service->Ask(), m_first.Name());
  EXPECT_EQ(service->answeredFor, m_logon.sessionId);

  m_first.Kill();
  ASSERT_EQ(service->Ask(), m_second.Name());
  ExpectNewSessionAt(m_second, *service);
  EXPECT_EQ(m_second.Count("Create"), 1);
  EXPECT_EQ(m_second.Count(kRelogon), 1);
  EXPECT_TRUE(m_log.Traced("new uri = quva:iiop://" + m_second.Name()));

  std::int64_t id = 0;
  ConfChannelService::Key key;
  // Gets the key of the channel to the second server, to make sure that the log shows neither its
  // first four bytes in hex, in small or capital letters, nor its first eight as they are.
  ConfChannelHelper::establishConfidentialChannel(m_second.WideName(), {}, id, key);
  char hex[9];
  std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", key[0], key[1], key[2], key[3]);
  EXPECT_FALSE(m_log.Traced(hex) || m_log.Traced(SAnsiString(hex).upperCased().view()) ||
               m_log.Traced(std::string(key.begin(), key.begin() + 8)));

  // Round 0 restarts the first server and lets the second die, round 1 the reverse. The server
  // dies on receiving the call, not before it, and the other is restarted first so that there is
  // somewhere to go.
  for (int round = 0; round < 4; ++round) {
    Server& next = round % 2 ? m_second : m_first;
    next.Restart();
    (round % 2 ? m_first : m_second).Script(kCall, Fault::Die());
    ASSERT_EQ(service->Ask(), next.Name()) << round;
    ExpectNewSessionAt(next, *service);
  }
}

TEST_F(CentralServerDies, AfterAllThatWasCachedHasAged) {
  ManualClock clock;
  const auto service = Connect();
  clock.Advance(130'000);
  ASSERT_EQ(service->Ask(), m_first.Name());
  // Without this trace, the 130 s would not have aged the cache and the rest would repeat the test
  // above.
  ASSERT_TRUE(m_log.Traced("manageCache(): invalidating servers"));

  m_first.Kill();
  ASSERT_EQ(service->Ask(), m_second.Name());
  ExpectNewSessionAt(m_second, *service);
}

TEST_F(CentralServerDies, ACallerWithTheFirstUriStillFindsTheSession) {
  const auto early = Connect();
  m_first.Kill();
  ASSERT_EQ(early->Ask(), m_second.Name());

  // Its URI and token still name the dead server, although the session has already moved.
  const auto late = Connect();
  EXPECT_EQ(late->Ask(), m_second.Name());
  // The late caller must not have taken the session away from the early one.
  EXPECT_EQ(early->Ask(), m_second.Name());
  ExpectNewSessionAt(m_second, *late);
}

TEST_F(CentralServerDies, OneRelogonServesAllCallers) {
  std::vector<CSmartRefCountPtr<SessionService>> proxies(8);
  std::ranges::generate(proxies, [&] { return Connect(); });
  m_first.Kill();

  std::vector<std::future<std::string>> callers;
  // The closure holds its own reference to the service, which keeps it alive for the thread.
  for (const auto& proxy : proxies) {
    callers.push_back(std::async(std::launch::async, [proxy] { return proxy->Ask(); }));
  }
  // While the session moves, a caller may get the new server's answer or this one error.
  // Afterwards all proxies must succeed, and the count shows that they shared one relogon.
  for (auto& caller : callers) EXPECT_THAT(caller.get(), AnyOf(m_second.Name(), "error 15 61310"));
  for (const auto& proxy : proxies) EXPECT_EQ(proxy->Ask(), m_second.Name());
  EXPECT_EQ(m_second.Count(kRelogon), 1);
}

TEST_F(CentralServerDies, TogetherWithAnApplicationServer) {
  Server& worker = m_cluster.AddServer("worker", "pageserver");
  const auto service = MakeRef<SessionService>(m_first, m_logon, u"pageserver");
  ASSERT_EQ(service->Ask(), "worker");

  m_first.Kill();
  // The worker is already bound and answers by itself, so the loss of the central server goes
  // unnoticed and causes no relogon.
  EXPECT_EQ(service->Ask(), "worker");
  EXPECT_EQ(m_second.Count(kRelogon), 0);

  worker.Kill();
  // Marks the dead worker as not alive in what the cluster says of it. A replacement has to be
  // found through a central server, and that is when the session moves to the second.
  worker.Describe("ZQ_SERVER_IS_ALIVE", 0);
  m_cluster.AddServer("relief", "pageserver");
  EXPECT_EQ(service->Ask(), "relief");
  EXPECT_EQ(service->BoundDXN(), m_second.WideName());
  EXPECT_EQ(m_second.Count(kRelogon), 1);
}

// The broker's shortest time-out, 30 s, passes once in this test; it costs about 32 s in all.
class CentralServerFreezes : public CentralServerDies {
 protected:
  CentralServerFreezes() {
    // The fixture has already made a service manager, so it is dropped and made again after the
    // time-out has been written.
    test_support::WriteShortestTimeout();
    m_manager.reset();
    m_manager.emplace();
  }

  ~CentralServerFreezes() override {
    // Also runs when an assertion has ended the test early, so the first server is not left frozen
    // while the fixture is taken down.
    if (m_first.IsRunning()) m_first.Thaw();
  }

  static constexpr int kTimeoutMs = test_support::kShortestTimeout.count();
};

TEST_F(CentralServerFreezes, ItsCallersWaitOneTimeOutAndMakeOneRelogon) {
  std::vector<CSmartRefCountPtr<SessionService>> proxies(4);
  std::ranges::generate(proxies, [&] { return Connect(); });
  ASSERT_EQ(proxies[0]->Ask(), m_first.Name());

  m_first.Freeze();
  const auto frozen = std::chrono::steady_clock::now();
  std::vector<std::future<std::string>> callers;
  for (const auto& proxy : proxies) {
    callers.push_back(std::async(std::launch::async, [proxy] { return proxy->Ask(); }));
  }
  for (auto& caller : callers) EXPECT_THAT(caller.get(), AnyOf(m_second.Name(), "error 15 61310"));
  const auto waited = std::chrono::steady_clock::now() - frozen;
  // One time-out of 30 s and 10 s to spare. Two waits in a row would take 60 s and fail.
  EXPECT_LT(waited, std::chrono::milliseconds(kTimeoutMs + 10000));

  // Once the first time-out has passed, nothing goes to the frozen server any more.
  const auto late = Connect();
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(late->Ask(), m_second.Name());
  for (const auto& proxy : proxies) EXPECT_EQ(proxy->Ask(), m_second.Name());
  // Half a time-out is 15 s, so a single wait for the frozen server would show.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(kTimeoutMs / 2));
  EXPECT_EQ(m_second.Count(kRelogon), 1);
  EXPECT_THAT(m_log.Assertions(), IsEmpty());
}

// The session's central server dies, and the only other one freezes as the relogon reaches it.
// That waits one time-out, and is not tried there again while another member answers.
TEST_F(CentralServerFreezes, ARelogonThatTimedOutIsNotTriedThereAgain) {
  const auto proxy = Connect();
  ASSERT_EQ(proxy->Ask(), m_first.Name());

  m_second.Script(kRelogon, Fault::Freeze());
  m_first.Kill();
  const auto frozen = std::chrono::steady_clock::now();
  // The first server is dead and the second is frozen, so no member is left to grant a session.
  EXPECT_THAT(proxy->Ask(), StartsWith("error "));
  EXPECT_LT(std::chrono::steady_clock::now() - frozen,
            std::chrono::milliseconds(kTimeoutMs + 10000));
  auto& manager = dynamic_cast<ServiceMgr&>(*ServiceMgrFactory::getServiceMgr());
  // The manager has to remember that the second server did not answer; the next call depends on
  // it.
  EXPECT_TRUE(manager.isSilent(
      MakeRef<ServerSpec>(m_second.WideName(), ServerKinds::DXN, m_second.WideName())));

  m_first.Restart();
  const auto asked = std::chrono::steady_clock::now();
  // The restarted server answers within half a time-out, so the call cannot have waited for the
  // frozen one again.
  EXPECT_EQ(proxy->Ask(), m_first.Name());
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(kTimeoutMs / 2));
  // The fixture's destructor thaws the first server only.
  m_second.Thaw();
}

TEST(CentralServerDiesUnderTls, TheSessionMovesOn) {
  const SessionRelogonInstalled relogon;
  const CertificateFolder certificates;
  certificates.Add("server");
  certificates.Add("client");
  // Servers and client get mirrored options: one side is "server" and names "client", the other
  // the reverse.
  Cluster cluster({.arguments = certificates.Options("ssl", "server", {"client"})});
  Server& first = cluster.AddCentralServer();
  const Server& second = cluster.AddCentralServer();

  // Must be in the environment before the service manager is made, as that is where this process
  // begins to use the broker.
  SEnv::PutEnv(u"TXR_CMDLINE=" +
               JoinStrings(certificates.Options("ssl", "client", {"server"}), u" "));
  const ServiceMgrFactoryInit manager;
  const auto service = MakeRef<SessionService>(first, first.LogOn());
  EXPECT_EQ(service->Ask(), first.Name());
  first.Kill();
  EXPECT_EQ(service->Ask(), second.Name());
}

// One case of a relogon: the faults to script before the first server dies, and what must come of
// them.
struct Variant {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture and get the servers as
  // arguments.
  void (*script)(Server& second, Server& third);

  // With a third member, chance decides which is asked first. The fail-over list has the second
  // before it.
  bool isThirdAlive;

  int endsAt;  // 2 or 3; 0 if the call fails.
  // A matcher, because with a third member the count depends on which one is asked first.
  Matcher<int> relogonsAtSecond;
  int relogonsAtThird;
};

// Lets the test framework print a case by its name in place of its raw bytes.
void PrintTo(const Variant& variant, std::ostream* out) { *out << variant.name; }

const Fault kTryAgain = Fault::Abuse(VEK_VEKs_E_TRY_AGAIN, "busy");

Fault SendTo(const Server& other) {
  // The first name in the text belongs to no server, so the hint is found only by reading on to
  // the second.
  return Fault::Abuse(VEK_VEKs_E_TRY_AGAIN, "try <nobody> or try <" + other.Name() + "> now");
}

// A fault without Always applies once, so "BusyOnce" takes two relogons at the second server: one
// refused and one granted. In "Hint" the third also refuses once. Asked in the order second,
// third, second, third, they count 2 and 2; starting with the third, 1 and 2. A server that stays
// busy is asked six times before the call fails, whereas a bad token or a logon not granted is
// final after one.
const Variant kVariants[] = {
    {"UnknownChannelOnce",
     [](Server& second, Server&) {
       second.Script(kRelogon, Fault::Abuse(VEK_VEKs_E_UNKNOWN_CHANNEL));
     },
     false, 2, 2, 0},
    {"BusyOnce", [](Server& second, Server&) { second.Script(kRelogon, kTryAgain); }, false, 2, 2,
     0},
    {"Hint",
     [](Server& second, Server& third) {
       second.Script(kRelogon, SendTo(third).Always());
       third.Script(kRelogon, SendTo(second));
     },
     true, 3, AnyOf(1, 2), 2},
    {"OneMemberRefusesAndTheNextGrants",
     [](Server& second, Server& third) {
       second.Script(kRelogon, kTryAgain.Always());
       third.Script(kRelogon, kTryAgain);
     },
     true, 3, AnyOf(5, 6), 2},
    {"BusyForGood", [](Server& second, Server&) { second.Script(kRelogon, kTryAgain.Always()); },
     false, 0, 6, 0},
    {"RefusalForGood",
     [](Server& second, Server&) { second.Script(kRelogon, Fault::Abuse(kBadToken).Always()); },
     false, 0, 1, 0},
    {"NotGranted",
     [](Server& second, Server&) { second.Script(kRelogon, Fault::Answer(Fault::kNotGranted)); },
     false, 0, 1, 0},
};

class RelogonVariant : public CentralServerDies, public WithParamInterface<Variant> {};

TEST_P(RelogonVariant, EndsAsItShould) {
  const Variant& variant = GetParam();
  Server& third = m_cluster.AddCentralServer();
  // The third server runs in all cases, but where it is not wanted the cluster describes it as
  // dead, and its count must stay 0.
  if (!variant.isThirdAlive) third.Describe("ZQ_SERVER_IS_ALIVE", 0);
  const auto service = Connect();
  variant.script(m_second, third);
  m_first.Kill();

  // For a case that fails this is the second server, which the call after Heal is expected to
  // reach.
  const Server& last = variant.endsAt == 3 ? third : m_second;
  EXPECT_EQ(service->Ask(), variant.endsAt ? last.Name() : "error 16 61311");
  EXPECT_THAT(m_second.Count(kRelogon), variant.relogonsAtSecond);
  EXPECT_EQ(third.Count(kRelogon), variant.relogonsAtThird);

  if (!variant.endsAt) {
    // The call itself was not sent anywhere, and the old URI and token remain, so that a later
    // call can try the relogon again.
    EXPECT_EQ(m_cluster.Count(kCall), 0);
    EXPECT_EQ(service->m_managedSvc->getURI(), m_logon.uri);
    EXPECT_EQ(service->m_managedSvc->getToken(), m_logon.token);

    // The first central server is known to have failed, so the next call logs on at once.
    m_second.Heal();
    EXPECT_EQ(service->Ask(), last.Name());
  }
  // Holds for both kinds of case, as by now either the first or the repeated call has succeeded.
  ExpectNewSessionAt(last, *service);
}

INSTANTIATE_TEST_SUITE_P(CentralServerDies, RelogonVariant, ValuesIn(kVariants),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace channel_test
