// What a fail-over proxy costs, with the servers in processes of their own.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "idl/vek_s_proxy.h"
#include "ratios.h"
#include "support/cluster/cluster.h"
#include "support/session_helper.h"
#include "vekframework/ServiceMgrFactory.h"

namespace {

using namespace Veklibhelper500;
using test_support::Server;
using test_support::SessionHelperFactory;
using Session = VEK_VEKs_SessionBatchEx;
using SessionProxy = VEKSERVICES_NAMESPACE::VEK_VEKs_SessionBatchExProxy;

// A central server and two servers of one kind, with a user logged on.
struct Site {
  ManagedServicePtr GetService() const {
    auto spec = Nimbra500::MakeRef<ServerSpec>(u"", u"pageserver", central.WideName());
    return ServiceMgrFactory::getServiceMgr()->getManagedService(
        IManagedService::NO_ID, u"Session", spec, logon.uri, logon.token, SessionHelperFactory());
  }

  Server& ServerOf(const ManagedService& service) {
    return service.getSvr()->getName() == first.WideName() ? first : second;
  }

  test_support::Cluster cluster{{.recordsCalls = false}};
  Server& central = cluster.AddCentralServer();
  Server& first = cluster.AddServer("first", "pageserver");
  Server& second = cluster.AddServer("second", "pageserver");
  const test_support::Logon logon = central.LogOn();
};

std::optional<Site> g_site;

void Call(Session& session) {
  CORBA_WString_var server, sessionId, instance, service;
  session.GetUserInfo(server.out(), sessionId.out(), instance.out(), service.out());
}

double SecondsOf(const auto& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The time of calls through proxies over that of calls on their stub. Other programs change a round
// trip by far more than a proxy does, so the two take short turns, each is compared with the one
// beside it, and the median counts.
double ProxyOverStub(int threads, int callsPerTurn, int pairs) {
  const ServiceMgrFactoryInit manager;
  const ManagedServicePtr service = g_site->GetService();
  const auto turn = [&](bool proxied) {
    const auto work = [&] {
      SessionProxy proxy;
      proxy.m_managedSvc = service;
      Session& session = proxied ? proxy : dynamic_cast<Session&>(*service->getStub());
      for (int call = 0; call < callsPerTurn; ++call) Call(session);
    };
    return SecondsOf([&] {
      std::vector<std::jthread> others;
      for (int count = 1; count < threads; ++count) others.emplace_back(work);
      work();
    });
  };

  std::vector<double> ratios;
  for (int pair = 0; pair < pairs; ++pair) {
    const bool proxyLeads = pair % 2 == 0;
    const double leading = turn(proxyLeads);
    const double following = turn(!proxyLeads);
    ratios.push_back(proxyLeads ? leading / following : following / leading);
  }
  std::ranges::sort(ratios);
  return ratios[ratios.size() / 2];
}

// From a manager that knows nothing to the first answer, or from the death of the server that gave
// it to the next answer.
void FirstAnswer(benchmark::State& state, bool afterDeath) {
  for (auto _ : state) {
    const ServiceMgrFactoryInit manager;
    SessionProxy proxy;
    double seconds = SecondsOf([&] {
      proxy.m_managedSvc = g_site->GetService();
      Call(proxy);
    });

    Server& server = g_site->ServerOf(*proxy.m_managedSvc);
    server.Kill();
    if (afterDeath) seconds = SecondsOf([&] { Call(proxy); });
    server.Restart();
    state.SetIterationTime(seconds);
  }
}

BENCHMARK_CAPTURE(FirstAnswer, cold, false)->Iterations(5)->UseManualTime();
BENCHMARK_CAPTURE(FirstAnswer, failover, true)->Iterations(5)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  g_site.emplace();
  bench::PrintRatio("proxy-call/stub", ProxyOverStub(1, 20, 2000));
  bench::PrintRatio("proxy-8-threads/stub", ProxyOverStub(8, 100, 300));

  const auto measured = bench::Measurements::Take(argc, argv);
  bench::PrintRatio("failover/cold-start", measured.Seconds("FirstAnswer/failover") /
                                               measured.Seconds("FirstAnswer/cold"));
  g_site.reset();
}
