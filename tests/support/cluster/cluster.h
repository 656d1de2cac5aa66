#pragma once

// A cluster of real processes on the loopback address, for tests, benchmarks and demonstrations.
// Link `test_cluster`, which brings the servers' program with it and needs no broker itself.
//
//   Cluster cluster;
//   Server& central = cluster.AddCentralServer();
//   Server& worker = cluster.AddServer("worker1", "pageserver");
//   const Logon logon = central.LogOn();
//   worker.Script("GetUserInfo", Fault::Die());
//   ... ServerSpec(u"", u"pageserver", central.WideName()), logon.uri, logon.token ...
//   EXPECT_EQ(worker.Count("GetUserInfo"), 1);
//
// Every server offers "Pinger", "VEKAdministrator" and the test service; a central server also
// "InfoStore", "ConfChannel" and "Logon". The test service is a VEK_VEKs_SessionBatchEx:
//
//   GetUserInfo(server, sessionId, instance, service)   says who answered, and for whom
//   SetSecondaryCredential, GetSecondaryCredential      keep texts in the instance
//
// A central server refuses it, with connection_failure, to a URI whose session id is not one of its
// own. A session dies with its central server; its token is good at every member.
//
// Failures throw std::runtime_error. One thread at a time may change a cluster or its servers; any
// may read the calls.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/string.h"
#include "support/child_process.h"
#include "support/cluster/fault.h"
#include "support/cluster/store_object.h"
#include "support/fault_proxy.h"
#include "support/loopback.h"
#include "support/private_network.h"
#include "support/temp_folder.h"

namespace test_support {

class Cluster;

struct ServerOptions {
  // The names under which it offers the test service. One that ends in "_Factory_" gives the
  // factory instead, as a job server's does.
  std::vector<std::string> services = {"Session"};

  // What its administrator lists. With none, it has no administrator.
  std::vector<std::string> adminServices = {"ServerAdmin"};

  // A QUVAFactoryEx names each instance in its reply cookie, and gives it again for that cookie.
  bool extendedFactory = false;

  // More for its command line, after the cluster's.
  std::vector<std::string> arguments = {};
};

struct ClusterOptions {
  std::string name = "east";

  // How many objects the store gives at a time.
  int pageSize = 100;

  // Off for benchmarks: each call costs a write to a file.
  bool recordsCalls = true;

  // For every server's command line: CertificateFolder::Options, say.
  std::vector<std::string> arguments = {};

  // Each server's ports are reached through proxies, in a process of their own, so that a test can
  // cut it off where no firewall can: see Server::SetTraffic.
  bool behindProxies = false;
};

// A call that a server began to serve. Recorded, with their arguments, are:
//
//   _is_a {id}, of the factory alone
//   newService {service, uri}, one for each of newServices too
//   newServiceEx {service, uri, the cookie's instance}       getServices {}
//   PingEx {id...}                                           Administrator.getServices {}
//   GetUserInfo {session id}                                 Session.free {}
//   SetSecondaryCredential {key, text}                       GetSecondaryCredential {key}
//   queryEx3 {query}    getNextBatchEx3 {}    InfoStore.free {}    Iterator.free {}
//   Create {}           LogonWithTokenEx5 {the old session id, token}
struct Call {
  std::string operation;
  std::vector<std::string> arguments;
};

// What a client has once its user has logged on.
struct Logon {
  Nimbra500::SWCharString sessionId;
  Nimbra500::SWCharString uri;
  Nimbra500::SWCharString token;
};

// The proxies of a server's reference port and its broker's.
class ProxyPair {
 public:
  ProxyPair(std::uint16_t referencePort, std::uint16_t brokerPort);

  std::uint16_t ReferencePort() const { return m_referencePort; }
  std::uint16_t BrokerPort() const { return m_brokerPort; }
  void Set(FaultProxy::Mode mode);

 private:
  ChildProcess m_process;
  std::uint16_t m_referencePort = 0;
  std::uint16_t m_brokerPort = 0;
};

// One server of a cluster, through all its lives.
class Server {
 public:
  Server(Cluster& cluster, std::string objectName, std::string kind, ServerOptions options);

  // As a spec names it: "127.0.0.1:port" for a central server. It stays the same over restarts.
  const std::string& Name() const { return m_name; }
  Nimbra500::SWCharString WideName() const { return Nimbra500::ToSWCharString(m_name); }

  std::uint16_t IorPort() const { return m_port.Port(); }

  // Of its factory, in its latest life.
  const std::string& Ior() const { return m_ior; }

  // Kills what runs, and returns once a new process serves and is listed as alive. That has a new
  // reference, no sessions and no script.
  void Restart();

  // SIGKILL, SIGSTOP and SIGCONT. The central servers do not notice: they list it as before.
  void Kill();
  void Freeze() { m_process.value().Freeze(); }
  void Thaw() { m_process.value().Thaw(); }
  bool IsRunning() { return m_process && m_process->IsRunning(); }

  // Where its process listens now: at its reference port and its broker's. To cut it off.
  Ports ListeningPorts() const { return test_support::ListeningPorts(m_process.value().Id()); }

  // Behind proxies: what becomes of the traffic of both its ports, until the next `SetTraffic` or
  // `Restart`. A proxy refuses connections while the server is killed.
  void SetTraffic(FaultProxy::Mode mode);

  // Changes what the central servers say of it: `Describe("ZQ_DISABLED", true)`.
  void Describe(const std::string& property, StoreValue value);

  // The next calls of `operation` meet `fault`, once they are recorded. "newService:Logon" takes
  // only those with that first argument. Faults for the same calls take their turns in order.
  void Script(const std::string& operation, const Fault& fault);

  // Drops all faults, and lets the calls that hang go on.
  void Heal();

  // Withdraws its factory, as a stop with code 0 does: the process runs on, and the central servers
  // list it as before, but requests to the factory meet OBJECT_NOT_EXIST and are not recorded.
  void Withdraw();

  // For a central server. Once it has forgotten a session, that session's instances of the test
  // service raise vek_abuse with `kUnknownSession`.
  Logon LogOn();
  void ForgetSessions();
  void ForgetChannels();

  // In order, from all its lives; it need not be running. `operation` is as for `Script`, and an
  // empty one takes all. A one-way call may arrive after its caller has gone on: use `Await`.
  std::vector<Call> Calls(const std::string& operation = {}) const;
  int Count(const std::string& operation = {}) const;
  [[nodiscard]] bool Await(const std::string& operation, int count = 1) const;
  void ForgetCalls();

 private:
  std::vector<std::string> Arguments() const;
  std::string Command(const std::vector<std::string>& words);

  Cluster& m_cluster;
  const ReservedPort m_port;
  // Behind proxies: where its broker listens in every life, and the proxies of both its ports.
  const std::unique_ptr<ReservedPort> m_brokerPort;
  const std::unique_ptr<ProxyPair> m_proxies;
  const std::string m_objectName;
  const std::string m_kind;
  const std::string m_name;
  const ServerOptions m_options;
  const std::string m_journal;
  std::string m_ior;
  std::optional<ChildProcess> m_process;
};

// The servers, and the object store that all its central servers answer from. It leaves no process
// or file behind.
class Cluster {
 public:
  explicit Cluster(ClusterOptions options = {});

  // These return once the server runs and is listed. It lives as long as the cluster.
  Server& AddCentralServer(ServerOptions options = {});
  Server& AddServer(const std::string& name, const std::string& kind, ServerOptions options = {});

  // Lists a server that someone else runs, or none does, or replaces the entry of that name.
  void List(const std::string& name, const std::string& kind, const std::string& ior);

  // The same for a program with an IOR port on this machine. The central servers ask that port at
  // each query, so they know whether it lives and follow its restarts.
  void ListByPort(const std::string& name, const std::string& kind, std::uint16_t iorPort);

  // Changes a property of a listed server.
  void Describe(const std::string& name, const std::string& property, StoreValue value);

  void AddGroup(std::int32_t id, std::vector<std::string> members,
                std::vector<std::int32_t> subgroups = {});
  void AddServiceObject(const std::string& name, const std::string& cuid);

  // "@" and the cluster's name.
  Nimbra500::SWCharString Alias() const;

  // Writes the central servers, in the order of their adding, to the registry under the alias.
  void RegisterAlias() const;

  // The calls of all servers, one server after another.
  std::vector<Call> Calls(const std::string& operation = {}) const;
  int Count(const std::string& operation = {}) const;
  void ForgetCalls();

 private:
  friend class Server;

  StoreObject& Listing(const std::string& name, const std::string& kind);
  std::string StorePath() const;
  void Publish() const;

  const ClusterOptions m_options;
  const TempFolder m_folder;
  std::vector<StoreObject> m_objects;
  std::vector<std::string> m_members;
  std::deque<Server> m_servers;
};

}  // namespace test_support
