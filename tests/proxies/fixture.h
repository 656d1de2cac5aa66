#pragma once

#include <gmock/gmock.h>

#include <functional>
#include <optional>

#include "idl/vek_s_proxy.h"
#include "support/cluster/cluster.h"
#include "support/printers.h"
#include "vekframework/ServiceMgrFactory.h"

namespace proxies_test {

using Failure = Veklibhelper500::VEKFrameworkException;
using SessionProxy = VEKSERVICES_NAMESPACE::VEK_VEKs_SessionBatchExProxy;
using Veklibhelper500::ManagedService;
using Veklibhelper500::ManagedServicePtr;

// What the stub helpers of a test do. Change it only while no call runs.
struct HelperScript {
  bool stateful = false;
  bool judgesRefusals = true;
  bool retriesRefusals = false;
  bool retriesSystemExceptions = true;

  // If set, this gives each stub, and no server is asked.
  std::function<CORBA_Object*()> localStub;

  // Of the first stub alone, so that no healthy server can run into it.
  std::optional<std::uint32_t> firstTimeoutMs;
};

// A central server, two servers of one kind, and a client that has logged on.
class ProxyFixture : public testing::Test {
 protected:
  explicit ProxyFixture(test_support::ClusterOptions options = {})
      : m_cluster(std::move(options)) {}

  // The test service, with a helper that follows `m_script`. Without a name the manager picks a
  // server at random, and that one becomes `m_first`.
  ManagedServicePtr GetService(const Nimbra500::SWCharString& server = {});
  // The same at a server of any kind, which changes neither.
  ManagedServicePtr GetServiceOf(const Nimbra500::SWCharString& server,
                                 const Nimbra500::SWCharString& kind);

  // Calls GetUserInfo. Tells who answered, "first" or "second", or gives "error " and the code.
  std::string Ask(SessionProxy& proxy) const;

  test_support::Cluster m_cluster;  // The first member: the others use it.
  test_support::Server& m_central = m_cluster.AddCentralServer();
  test_support::Server* m_first = &m_cluster.AddServer("one", "pageserver");
  test_support::Server* m_second = &m_cluster.AddServer("another", "pageserver");
  const test_support::Logon m_logon = m_central.LogOn();

  HelperScript m_script;
  std::optional<Veklibhelper500::ServiceMgrFactoryInit> m_manager{std::in_place};
};

}  // namespace proxies_test
