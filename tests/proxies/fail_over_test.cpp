// Proxies in front of real servers, which are killed and frozen.

#include <atomic>
#include <chrono>
#include <future>

#include "fixture.h"
#include "support/captured_log.h"
#include "support/manual_clock.h"
#include "support/temp_registry.h"
#include "vekframework/ManagedSessions.h"
#include "vekframework/services/ServiceMgr.h"

namespace proxies_test {
namespace {

using namespace testing;
using test_support::Fault;
using test_support::Server;
using Veklibhelper500::ServiceMgrFactory;

constexpr char kCall[] = "GetUserInfo";

class FailOver : public ProxyFixture {
 protected:
  using ProxyFixture::ProxyFixture;

  // Runs `work` on eight threads, each with a proxy of its own for the one service.
  static std::vector<std::future<std::string>> StartCallers(
      const ManagedServicePtr& service, std::function<std::string(SessionProxy&)> work) {
    std::vector<std::future<std::string>> callers(8);
    for (auto& caller : callers) {
      caller = std::async(std::launch::async, [=] {
        SessionProxy proxy;
        proxy.m_managedSvc = service;
        return work(proxy);
      });
    }
    return callers;
  }

  static std::vector<std::string> Outcomes(std::vector<std::future<std::string>>& callers) {
    std::vector<std::string> outcomes;
    for (auto& caller : callers) outcomes.push_back(caller.get());
    return outcomes;
  }

  void ExpectCallersToEndAsExpired(const std::function<void()>& end) {
    auto callers = StartCallers(GetService(), [this](SessionProxy& proxy) {
      std::string outcome;
      do outcome = Ask(proxy);
      while (outcome == "first");
      return outcome;
    });
    EXPECT_TRUE(m_first->Await(kCall, 50));
    end();
    EXPECT_THAT(Outcomes(callers), Each("error 1"));
  }

  // Eight callers share the service, and are in the midst of calls to the first server when
  // `strike` hits it. One re-validation serves them all.
  void ExpectCallersToShareOneRevalidation(void (*strike)(Server& server)) {
    const ManagedServicePtr service = GetService();
    m_first->Script(kCall, Fault::Hang().Always());
    auto callers = StartCallers(service, [this](SessionProxy& proxy) { return Ask(proxy); });
    EXPECT_TRUE(m_first->Await(kCall, 4));
    strike(*m_first);

    const auto outcomes = Outcomes(callers);
    EXPECT_THAT(outcomes, AllOf(Each(AnyOf("second", "error 15")), Contains("second")));
    EXPECT_EQ(m_second->Count(kCall), std::ranges::count(outcomes, "second"));
    EXPECT_EQ(m_second->Count("newService"), 1);
    EXPECT_EQ(service->getFailoverTicket(), 1);
  }

  int CountAtBoth(const std::string& operation) const {
    return m_first->Count(operation) + m_second->Count(operation);
  }

  SessionProxy m_proxy;
};

TEST_F(FailOver, OnlyTheFirstRequestAsksAnyone) {
  m_proxy.m_managedSvc = GetService();
  EXPECT_EQ(Ask(m_proxy), "first");

  m_cluster.ForgetCalls();
  EXPECT_EQ(GetService(m_first->WideName()), m_proxy.m_managedSvc);
  EXPECT_EQ(Ask(m_proxy), "first");
  EXPECT_THAT(m_cluster.Calls(), ElementsAre(Field(&test_support::Call::operation, kCall)));
}

struct FaultPoint {
  const char* name;
  bool stateful;
  void (*cause)(Server& first, Server& second);

  const char* outcome;
  int runsOnFirst;
  int runsOnSecond;
  int revalidations;  // Those that succeeded.
  std::int32_t state;
};

void DeadBefore(Server& first, Server&) { first.Kill(); }
void DiesDuring(Server& first, Server&) { first.Script(kCall, Fault::Die()); }
void FrozenBefore(Server& first, Server&) { first.Freeze(); }
void FreezesDuring(Server& first, Server&) { first.Script(kCall, Fault::Freeze()); }
void Refuses(Server& first, Server&) { first.Script(kCall, Fault::Abuse(42)); }

void BothDie(Server& first, Server& second) {
  for (Server* server : {&first, &second}) server->Script(kCall, Fault::Die());
}

void BothKeepFailing(Server& first, Server& second) {
  for (Server* server : {&first, &second}) server->Script(kCall, Fault::Raise("INTERNAL").Always());
}

constexpr auto kOk = ManagedService::OK;
constexpr auto kDead = ManagedService::DEAD;
constexpr auto kSuspended = ManagedService::SUSPENDED;

constexpr FaultPoint kFaultPoints[] = {
    {"DeadBefore", false, DeadBefore, "second", 0, 1, 1, kOk},
    {"DiesDuring", false, DiesDuring, "second", 1, 1, 1, kOk},
    {"FrozenBefore", false, FrozenBefore, "second", 0, 1, 1, kOk},
    {"FreezesDuring", false, FreezesDuring, "second", 1, 1, 1, kOk},
    {"Refuses", false, Refuses, "error 17", 1, 0, 0, kOk},
    {"BothDie", false, BothDie, "error 16", 1, 1, 1, kSuspended},
    {"BothKeepFailing", false, BothKeepFailing, "error 15", 2, 2, 4, kOk},
    {"StatefulDeadBefore", true, DeadBefore, "error 16", 0, 0, 0, kDead},
    {"StatefulDiesDuring", true, DiesDuring, "error 16", 1, 0, 0, kDead},
    {"StatefulFrozenBefore", true, FrozenBefore, "error 16", 0, 0, 0, kDead},
    {"StatefulFreezesDuring", true, FreezesDuring, "error 16", 1, 0, 0, kDead},
    {"StatefulRefuses", true, Refuses, "error 17", 1, 0, 0, kOk},
};

class FaultPoints : public FailOver, public WithParamInterface<FaultPoint> {};

TEST_P(FaultPoints, GiveTheirOutcome) {
  const FaultPoint& point = GetParam();
  m_script.stateful = point.stateful;
  if (point.cause == FrozenBefore || point.cause == FreezesDuring) m_script.firstTimeoutMs = 1500;
  m_proxy.m_managedSvc = GetService();

  point.cause(*m_first, *m_second);
  EXPECT_EQ(Ask(m_proxy), point.outcome);

  // On a busy machine the time-out may pass before the server has got to the call.
  EXPECT_TRUE(m_first->Await(kCall, point.runsOnFirst));
  EXPECT_EQ(m_first->Count(kCall), point.runsOnFirst);
  EXPECT_EQ(m_second->Count(kCall), point.runsOnSecond);
  EXPECT_EQ(m_proxy.m_managedSvc->getFailoverTicket(), point.revalidations);
  EXPECT_EQ(m_proxy.m_managedSvc->getState(), point.state);
}

INSTANTIATE_TEST_SUITE_P(, FaultPoints, ValuesIn(kFaultPoints),
                         [](const auto& info) { return info.param.name; });

// What one proxied call costs when every server fails in the same way: the calls of the operation
// and the factory requests, as docs/errors.md gives them.
struct Budget {
  const char* name;
  void (*cause)(Server& first, Server& second);
  bool retriesRefusals;

  const char* outcome;
  int calls;
  int factoryRequests;
};

void BothGone(Server& first, Server& second) {
  first.Kill();
  second.Kill();
}

void BothWithdrawn(Server& first, Server& second) {
  for (Server* server : {&first, &second}) {
    server->Script(kCall, Fault::Raise("OBJECT_NOT_EXIST").Always());
    server->Script("newService", Fault::Raise("OBJECT_NOT_EXIST").Always());
  }
}

void BothRefuse(Server& first, Server& second) {
  for (Server* server : {&first, &second}) server->Script(kCall, Fault::Abuse(42).Always());
}

constexpr Budget kBudgets[] = {
    {"Refused", BothGone, false, "error 16", 0, 0},
    {"Reset", BothDie, false, "error 16", 2, 1},
    // The first factory answers its probe, and so is tried again.
    {"ObjectNotExist", BothWithdrawn, false, "error 16", 1, 3},
    {"InterfaceException", BothRefuse, false, "error 17", 1, 0},
    {"RecoverableInterfaceException", BothRefuse, true, "error 15", 4, 4},
};

class EveryServerFailing : public FailOver, public WithParamInterface<Budget> {};

TEST_P(EveryServerFailing, CostsNoMoreThanItsBudget) {
  const Budget& budget = GetParam();
  m_script.retriesRefusals = budget.retriesRefusals;
  m_proxy.m_managedSvc = GetService();
  m_cluster.ForgetCalls();

  budget.cause(*m_first, *m_second);
  EXPECT_EQ(Ask(m_proxy), budget.outcome);
  EXPECT_EQ(CountAtBoth(kCall), budget.calls);
  EXPECT_EQ(CountAtBoth("newService"), budget.factoryRequests);
}

INSTANTIATE_TEST_SUITE_P(, EveryServerFailing, ValuesIn(kBudgets),
                         [](const auto& info) { return info.param.name; });

// With the broker's shortest time-out, 30 s, which passes once or twice in each test: they cost
// 30-80 s, which their own limits in CMakeLists.txt allow for.
class Silent : public FailOver {
 protected:
  explicit Silent(test_support::ClusterOptions options = {}) : FailOver(std::move(options)) {
    test_support::WriteShortestTimeout();
    RestartManager();
  }

  void RestartManager() {
    m_manager.reset();
    m_manager.emplace();
  }

  ~Silent() override {
    for (Server* server : {m_first, m_second}) server->Thaw();
  }

  // Both servers fall silent through `silence` before the call, and speak again through `speak`.
  void ExpectOneTimeOutForEachServer(void (*silence)(Server&), void (*speak)(Server&));
};

void Silent::ExpectOneTimeOutForEachServer(void (*silence)(Server&), void (*speak)(Server&)) {
  m_proxy.m_managedSvc = GetService();
  const CapturedLog log(Nimbra500::kTraceNothing);
  m_cluster.ForgetCalls();
  silence(*m_first);
  silence(*m_second);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Ask(m_proxy), "error 16");
  const auto took = std::chrono::steady_clock::now() - start;
  // Each rebuild of the cache probes each of them for up to 3 s, and this one has two rebuilds.
  EXPECT_GE(took, std::chrono::seconds(60));
  EXPECT_LT(took, std::chrono::seconds(60 + 12 + 10));

  // Both are known to be silent now, so no call waits for them; only the probes do.
  const auto again = std::chrono::steady_clock::now();
  EXPECT_EQ(Ask(m_proxy), "error 16");
  EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::seconds(12 + 10));
  // The second call finds its service without a server, as the first left it.
  EXPECT_THAT(log.Assertions(), Each(Eq("the stub object shouldn't be null")));

  // Heard again, the first takes the call that reached it meanwhile; no other call of the operation
  // was made.
  for (Server* server : {m_first, m_second}) speak(*server);
  EXPECT_TRUE(m_first->Await(kCall));
  EXPECT_EQ(CountAtBoth(kCall), 1);
}

class EveryServerSilent : public Silent {};

TEST_F(EveryServerSilent, CostsOneTimeOutForEachServer) {
  ExpectOneTimeOutForEachServer([](Server& server) { server.Freeze(); },
                                [](Server& server) { server.Thaw(); });
  // The re-validation began one factory request, at the second, whose narrow timed out before the
  // request itself was sent; thawed, the second takes it. A cut-off one never gets the connection.
  EXPECT_TRUE(m_second->Await("_is_a"));
  EXPECT_EQ(CountAtBoth("_is_a"), 1);
  EXPECT_EQ(CountAtBoth("newService"), 0);
}

// Their processes run on, but what they are sent vanishes, and connections go unanswered.
class EveryServerCutOff : public Silent {
 protected:
  EveryServerCutOff() : Silent({.behindProxies = true}) {}
};

TEST_F(EveryServerCutOff, CostsOneTimeOutForEachServer) {
  using Mode = test_support::FaultProxy::Mode;
  ExpectOneTimeOutForEachServer([](Server& server) { server.SetTraffic(Mode::kDrop); },
                                [](Server& server) { server.SetTraffic(Mode::kPass); });
}

// Each caller waits out its own time-out, and the first of them moves the service for all.
TEST_F(Silent, CallersWhoMeetOneFrozenServerShareOneRevalidation) {
  ExpectCallersToShareOneRevalidation([](Server& server) { server.Freeze(); });
}

// A job server that holds cookies is frozen when a proxied call to a live server runs the
// keep-alive, which pings the job servers: the call waits the keep-alive's 20 s for it at most,
// or a probe's 3 s where it is marked silent already, not the broker's time-out of 30 s. The
// central servers' ping and the job servers' share those 20 s. About 45 s.
class FrozenJobServer : public Silent {
 protected:
  // The manager starts on the clock that the test moves.
  FrozenJobServer() { RestartManager(); }
  ~FrozenJobServer() override {
    m_job.Thaw();
    m_central.Thaw();
  }

  Server& m_job = m_cluster.AddServer("job", "rzk", {.extendedFactory = true});
  test_support::ManualClock m_clock;
  const test_support::RealPace m_pace{m_clock};
};

TEST_F(FrozenJobServer, CostsACallThatRunsTheKeepAliveNoMoreThanItsBound) {
  m_proxy.m_managedSvc = GetService();
  const ManagedServicePtr job = GetServiceOf(m_job.WideName(), u"rzk");
  const auto makeServerPingDue = [&] {
    m_clock.Advance(Veklibhelper500::ManagedSessions::PINGSERVERS_INTERVAL + 1);
  };
  makeServerPingDue();
  ASSERT_EQ(Ask(m_proxy), "first");
  ASSERT_TRUE(m_job.Await("PingEx"));
  m_job.Freeze();

  using std::chrono::seconds;
  const struct {
    const char* name;
    bool isJobMarked;
    bool isCentralFrozen;
    seconds bound;
  } cases[] = {
      {"unmarked", false, false, seconds(20)},
      {"marked", true, false, seconds(3)},
      {"with the central server frozen too", false, true, seconds(20)},
  };
  for (const auto& each : cases) {
    makeServerPingDue();
    if (each.isJobMarked) {
      dynamic_cast<Veklibhelper500::ServiceMgr&>(*ServiceMgrFactory::getServiceMgr())
          .noteSilentServer(job->getSvr());
    }
    if (each.isCentralFrozen) m_central.Freeze();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Ask(m_proxy), "first");
    EXPECT_LT(std::chrono::steady_clock::now() - start, each.bound + seconds(3)) << each.name;
  }
}

TEST_F(FailOver, ASuspendedServiceComesBackWithItsServer) {
  m_proxy.m_managedSvc = GetService();
  m_first->Kill();
  m_second->Kill();
  EXPECT_EQ(Ask(m_proxy), "error 16");

  // A service without a server is the normal state after that: it asserts only the missing stub,
  // which the operator's list of a fail-over names.
  const CapturedLog log(Nimbra500::kTraceNothing);
  EXPECT_EQ(Ask(m_proxy), "error 16");
  m_second->Restart();
  EXPECT_EQ(Ask(m_proxy), "second");
  EXPECT_THAT(log.Assertions(), Not(IsEmpty()));
  EXPECT_THAT(log.Assertions(), Each(Eq("the stub object shouldn't be null")));
}

TEST_F(FailOver, AnOperationThatDeclaresNoRefusalRetriesOne) {
  m_proxy.m_managedSvc = GetService();
  m_first->Script("Session.free", Fault::Abuse(42));
  m_proxy.free();
  EXPECT_EQ(m_cluster.Count("Session.free"), 2);
}

TEST_F(FailOver, CallersWhoMeetOneDeathShareOneRevalidation) {
  ExpectCallersToShareOneRevalidation([](Server& server) { server.Kill(); });
}

TEST_F(FailOver, CallersWhoShareAProxyAllLearnThatAStatefulServiceIsLost) {
  m_script.stateful = true;
  m_proxy.m_managedSvc = GetService();
  m_first->Kill();
  auto callers = StartCallers(nullptr, [this](SessionProxy&) { return Ask(m_proxy); });
  EXPECT_THAT(Outcomes(callers), Each("error 16"));
}

// Callers that met one failure and waited while its recovery failed share that outcome: they do
// not each make another recovery. A call that comes afterwards tries again.
TEST_F(FailOver, CallersWhoWaitOnAFailedRecoveryShareItsFailure) {
  const ManagedServicePtr service = GetService();
  m_first->Script(kCall, Fault::Hang().Always());
  auto callers = StartCallers(service, [this](SessionProxy& proxy) { return Ask(proxy); });
  EXPECT_TRUE(m_first->Await(kCall, 8));
  const CapturedLog log;
  m_second->Kill();
  m_first->Kill();

  EXPECT_THAT(Outcomes(callers), Each("error 16"));
  EXPECT_EQ(log.Count(CapturedLog::Kind::kTrace, "reValidate(): Validating"), 1u);
  m_proxy.m_managedSvc = service;
  EXPECT_EQ(Ask(m_proxy), "error 16");
  EXPECT_EQ(log.Count(CapturedLog::Kind::kTrace, "reValidate(): Validating"), 2u);
}

TEST_F(FailOver, BusyCallersSurviveOneDeathAfterAnother) {
  constexpr int kDeaths = 6;
  const ManagedServicePtr service = GetService();
  std::atomic<bool> stop = false;
  auto callers = StartCallers(service, [&](SessionProxy& proxy) {
    while (!stop) {
      const std::string outcome = Ask(proxy);
      if (outcome.starts_with("error") && outcome != "error 15") return outcome;
    }
    return std::string("survived");
  });

  Server* serving = m_first;
  Server* spare = m_second;
  for (int death = 0; death < kDeaths && !HasFailure(); ++death) {
    const int runsBefore = spare->Count(kCall);
    serving->Kill();
    EXPECT_TRUE(spare->Await(kCall, runsBefore + 20));
    serving->Restart();
    std::swap(serving, spare);
  }
  stop = true;

  EXPECT_THAT(Outcomes(callers), Each("survived"));
  EXPECT_EQ(service->getFailoverTicket(), kDeaths);
}

TEST_F(FailOver, ExpiryEndsTheCallers) {
  ExpectCallersToEndAsExpired(
      [&] { ServiceMgrFactory::getServiceMgr()->expireSessions(m_logon.uri); });
}

TEST_F(FailOver, ReleasingTheManagerEndsTheCallersAndANewOneWorks) {
  ExpectCallersToEndAsExpired([&] { m_manager.reset(); });

  m_manager.emplace();
  m_proxy.m_managedSvc = GetService();
  EXPECT_EQ(Ask(m_proxy), "first");
}

}  // namespace
}  // namespace proxies_test
