// What a fail-over proxy costs, with the servers in processes of their own.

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

// Calls through proxies over calls on their stub. Other programs change a round trip by far more
// than a proxy does, so the two take short turns.
void ProxyOverStub(const char* name, int threads, int callsPerTurn, int rounds) {
  const ServiceMgrFactoryInit manager;
  const ManagedServicePtr service = g_site->GetService();
  const auto calls = [&](bool proxied) {
    return bench::Timed([&, proxied] {
      const auto work = [&] {
        SessionProxy proxy;
        proxy.m_managedSvc = service;
        Session& session = proxied ? proxy : dynamic_cast<Session&>(*service->getStub());
        for (int call = 0; call < callsPerTurn; ++call) Call(session);
      };
      std::vector<std::jthread> others;
      for (int count = 1; count < threads; ++count) others.emplace_back(work);
      work();
    });
  };
  bench::Ratio(calls(true), calls(false), {.rounds = rounds, .iterations = 1}).Print(name);
}

// From a manager that knows nothing to the first answer, or from the death of the server that gave
// it to the next answer.
bench::Turn FirstAnswer(bool afterDeath) {
  return [afterDeath](int iterations) {
    double total = 0;
    for (int i = 0; i < iterations; ++i) {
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
      total += seconds;
    }
    return total;
  };
}

}  // namespace

int main() {
  g_site.emplace();
  ProxyOverStub("proxy-call/stub", 1, 20, 2000);
  ProxyOverStub("proxy-8-threads/stub", 8, 100, 300);
  bench::Ratio(FirstAnswer(true), FirstAnswer(false), {.rounds = 5, .iterations = 1})
      .Print("failover/cold-start");
  g_site.reset();
}
