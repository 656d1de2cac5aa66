// How long a session's calls wait when the central server that holds it falls silent, with the
// shortest time-out that calls can have. Each sample lasts a time-out at least.

#include <algorithm>
#include <chrono>
#include <iostream>
#include <vector>

#include "idl/vek_s_proxy.h"
#include "platform/base/command_line.h"
#include "platform/base/logger.h"
#include "platform/base/registry.h"
#include "ratios.h"
#include "support/cluster/cluster.h"
#include "support/session_helper.h"
#include "support/temp_registry.h"
#include "vekframework/ServiceMgrFactory.h"
#include "vekframework/VEKFrameworkException.h"
#include "veklibhelper/service_names.h"

namespace {

using namespace Nimbra500;
using namespace Veklibhelper500;
using test_support::Server;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kTimeout(30'000);
constexpr int kSamples = 3;

// After which the session is taken for lost.
constexpr auto kHopeless = 10 * kTimeout;

bool IsAnswered(VEKSERVICES_NAMESPACE::VEK_VEKs_SessionBatchExProxy& proxy) try {
  CORBA_WString_var server, sessionId, instance, service;
  proxy.GetUserInfo(server.out(), sessionId.out(), instance.out(), service.out());
  return true;
} catch (const VEKFrameworkException&) {
  return false;
}

// From freezing the central server that holds the session to the next answered call, over the
// time-out. The session moves to the other central server, and the frozen one starts afresh.
double SilentFailoverOverTimeout() {
  test_support::Cluster cluster{{.recordsCalls = false}};
  Server* const centrals[] = {&cluster.AddCentralServer(), &cluster.AddCentralServer()};
  const test_support::Logon logon = centrals[0]->LogOn();

  const ServiceMgrFactoryInit manager;
  VEKSERVICES_NAMESPACE::VEK_VEKs_SessionBatchExProxy proxy;
  const auto name = centrals[0]->WideName();
  auto spec = MakeRef<ServerSpec>(name, ServerKinds::DXN, name);
  proxy.m_managedSvc = ServiceMgrFactory::getServiceMgr()->getManagedService(
      IManagedService::NO_ID, u"Session", spec, logon.uri, logon.token,
      test_support::SessionHelperFactory());
  if (!IsAnswered(proxy)) throw std::runtime_error("the first call failed");

  std::vector<double> ratios;
  for (int sample = 0; sample < kSamples; ++sample) {
    const auto holds = [&](const Server* server) {
      return proxy.m_managedSvc->getSvr()->getName() == server->WideName();
    };
    const auto found = std::ranges::find_if(centrals, holds);
    if (found == std::end(centrals)) throw std::runtime_error("no central server holds it");
    Server& holder = **found;
    holder.Freeze();
    const Clock::time_point start = Clock::now();
    while (!IsAnswered(proxy)) {
      if (Clock::now() - start > kHopeless) throw std::runtime_error("no call is answered");
    }
    const std::chrono::duration<double> waited = Clock::now() - start;
    holder.Restart();
    std::cerr << "Answered " << waited.count() << " s after freezing " << holder.Name() << ", by "
              << ToSAnsiString(proxy.m_managedSvc->getSvr()->getName()).c_str() << std::endl;
    ratios.push_back(waited / kTimeout);
  }
  std::ranges::sort(ratios);
  return ratios[ratios.size() / 2];
}

}  // namespace

// With "-trace file", the library traces what it does.
int main(int argc, char** argv) {
  SLogger::Initialize(CParamLineArgs(argc, argv));
  const test_support::TempRegistry registry;
  CompanyRegistry(u"YUB").WriteValue(u"ConnectionTimeout", SWCharString()
                                                               << std::int32_t{kTimeout.count()});
  bench::PrintFigure("silent-failover/timeout", SilentFailoverOverTimeout());
}
