/*
 * Runs cluster servers as child processes and keeps the list of objects that the central ones
 * answer from. Changes are made in m_objects first and reach the store file through Publish; until
 * then they exist only in this process. Commands go to a running server as one line of words on
 * its standard input and get one line back, while the calls it served are read from a journal file
 * that outlives the process. Ports, name and journal path are fixed when a Server is constructed,
 * so Restart can swap the process beneath them.
 */
#include "support/cluster/cluster.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "platform/base/registry.h"
#include "platform/base/uri.h"
#include "support/cluster/lines.h"

using namespace Nimbra500;

namespace test_support {
namespace {

// A server of this kind is named by its address and is given the store; other kinds go by their
// object name.
constexpr char kCentralKind[] = "glt";

constexpr std::int32_t kClusterObjectId = 4;
constexpr std::int32_t kServersFolderId = 16;
constexpr std::int32_t kServicesFolderId = 52;
constexpr std::int32_t kGroupType = 17;

// Above the ids that tests give their groups.
constexpr std::int32_t kFirstObjectId = 100000;

// The id comes from the size of the list, which only grows, so generated ids never repeat. With
// just the cluster object present, the next id is 100001. Removing objects from the list would
// break this.
StoreObject NewObject(const std::vector<StoreObject>& others, std::int32_t parent,
                      const std::string& name) {
  return {{"ZQ_ID", kFirstObjectId + static_cast<std::int32_t>(others.size())},
          {"ZQ_PARENTID", parent},
          {"ZQ_NAME", name}};
}

// Entries without a kind are passed over, so a group or service object of the same name is not
// matched. The pointer goes into the vector and is good only until an object is added.
StoreObject* FindServer(std::vector<StoreObject>& objects, const std::string& name) {
  const auto found = std::ranges::find_if(objects, [&](const StoreObject& object) {
    return object.contains("ZQ_SERVER_KIND") && object.at("ZQ_NAME") == StoreValue(name);
  });
  return found == objects.end() ? nullptr : &*found;
}

std::uint16_t PortIn(const Words& words, std::size_t position) {
  return static_cast<std::uint16_t>(std::stoul(words.at(position)));
}

}  // namespace

ProxyPair::ProxyPair(std::uint16_t referencePort, std::uint16_t brokerPort)
    : m_process(BuiltProgram("fault_proxy"),
                {std::to_string(referencePort), std::to_string(brokerPort)}) {
  // The reference port comes first, then the broker's. A proxy process that ends or stays silent
  // gives an empty line, which fails the count below.
  const Words ports = SplitWords(m_process.ReadLine().value_or(""));
  if (ports.size() != 2) throw std::runtime_error("the fault proxies did not start");
  m_referencePort = PortIn(ports, 0);
  m_brokerPort = PortIn(ports, 1);
}

void ProxyPair::Set(FaultProxy::Mode mode) {
  // No answer at all also differs from "ok", so a dead proxy process throws here too.
  if (m_process.Ask(JoinWords({"mode", std::to_string(static_cast<int>(mode))})) != "ok") {
    throw std::runtime_error("the fault proxies did not take their mode");
  }
}

// The members are initialized in the order the class declares them: m_name needs the port, the
// proxies and m_kind, and by then `kind` has been moved from. Behind proxies a central server's
// name carries the proxy's port, so clients that use the name go through the proxy.
Server::Server(Cluster& cluster, std::string objectName, std::string kind, ServerOptions options)
    : m_cluster(cluster),
      m_brokerPort(cluster.m_options.behindProxies ? std::make_unique<ReservedPort>() : nullptr),
      m_proxies(m_brokerPort ? std::make_unique<ProxyPair>(IorPort(), m_brokerPort->Port())
                             : nullptr),
      m_objectName(std::move(objectName)),
      m_kind(std::move(kind)),
      m_name(m_kind == kCentralKind
                 ? "127.0.0.1:" + std::to_string(m_proxies ? m_proxies->ReferencePort() : IorPort())
                 : m_objectName),
      m_options(std::move(options)),
      m_journal(cluster.m_folder.PathOf("calls-" + std::to_string(IorPort()))) {}

std::vector<std::string> Server::Arguments() const {
  const ClusterOptions& shared = m_cluster.m_options;
  Words arguments = {
      "-name",     JoinWords({m_name, m_kind}),   "-iorport", std::to_string(IorPort()),
      "-services", JoinWords(m_options.services), "-admin",   JoinWords(m_options.adminServices)};
  const auto add = [&](const Words& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
  };
  if (m_kind == kCentralKind) {
    add({"-store", m_cluster.StorePath(), "-pagesize", std::to_string(shared.pageSize)});
  }
  if (shared.recordsCalls) add({"-journal", m_journal});
  if (m_options.extendedFactory) add({"-extended"});
  if (m_proxies) {
    // The broker gets its own reserved port and, to publish, the proxy's: with 5001 and 6001 this
    // adds "-port 5001 -publish 6001".
    add({"-port", std::to_string(m_brokerPort->Port()), "-publish",
         std::to_string(m_proxies->BrokerPort())});
  }
  add(shared.arguments);
  add(m_options.arguments);
  return arguments;
}

void Server::Restart() {
  Kill();
  m_process.emplace(BuiltProgram("cluster_server"), Arguments());
  // The first line of output is the factory's reference and doubles as the sign of readiness.
  // Traffic is let through and the listing changed only after it has come.
  m_ior = m_process->ReadLine().value_or("");
  if (!m_ior.starts_with("IOR:")) throw std::runtime_error(m_name + " did not start");
  if (m_proxies) SetTraffic(FaultProxy::Mode::kPass);

  StoreObject& listing = m_cluster.Listing(m_objectName, m_kind);
  // Listing has just put the object name here; a central server needs its address instead.
  listing["ZQ_SERVER_NAME"] = m_name;
  listing["ZQ_SERVER_IOR"] = m_ior;
  m_cluster.Publish();
}

void Server::Kill() {
  // Refusing starts before the process dies. The reset then kills and reaps it, and does nothing
  // if none runs, as on the first start.
  if (m_proxies) SetTraffic(FaultProxy::Mode::kRefuse);
  m_process.reset();
}

void Server::SetTraffic(FaultProxy::Mode mode) {
  if (!m_proxies) throw std::logic_error(m_name + " is not behind proxies");
  m_proxies->Set(mode);
}

void Server::Describe(const std::string& property, StoreValue value) {
  // The listing is found by object name, which for a central server differs from Name().
  m_cluster.Describe(m_objectName, property, std::move(value));
}

// Throws if the server was killed, has ended or does not answer in time. What the answer says is
// left to the caller.
std::string Server::Command(const Words& words) {
  const auto answer = m_process ? m_process->Ask(JoinWords(words)) : std::nullopt;
  if (!answer) throw std::runtime_error(m_name + " did not take the command " + words.front());
  return *answer;
}

void Server::Script(const std::string& operation, const Fault& fault) {
  Command({"script", operation, std::to_string(fault.kind), std::to_string(fault.code), fault.text,
           std::to_string(fault.times), std::to_string(fault.spared)});
}

void Server::Heal() { Command({"heal"}); }
void Server::ForgetSessions() { Command({"forget-sessions"}); }
void Server::ForgetChannels() { Command({"forget-channels"}); }
void Server::Withdraw() { Command({"withdraw"}); }

Logon Server::LogOn() {
  const Words answer = SplitWords(Command({"logon"}));
  const SWCharString sessionId = ToSWCharString(answer.at(0));
  ZQUri uri = ZQUri::ForHost(WideName());
  uri.SetComponent(u"ZQ_SESSIONID", sessionId);
  // The token is the server's name, "@" and the second word of the answer.
  return {sessionId, uri.toString(), WideName() << u'@' << answer.at(1)};
}

std::vector<Call> Server::Calls(const std::string& operation) const {
  std::vector<Call> calls;
  for (const Words& words : ReadLines(m_journal)) {
    Call call{words.at(0), {words.begin() + 1, words.end()}};
    if (TakesCall(operation, call.operation, call.arguments)) calls.push_back(std::move(call));
  }
  return calls;
}

int Server::Count(const std::string& operation) const {
  return static_cast<int>(Calls(operation).size());
}

bool Server::Await(const std::string& operation, int count) const {
  // Reads the whole journal again at each try. More calls than `count` also satisfy it.
  return WaitUntil([&] { return Count(operation) >= count; });
}

void Server::ForgetCalls() { std::ofstream(m_journal, std::ios::trunc); }

Cluster::Cluster(ClusterOptions options) : m_options(std::move(options)) {
  m_objects.push_back(
      {{"ZQ_ID", kClusterObjectId}, {"ZQ_NAME", "Cluster"}, {"ZQ_CLUSTER_NAME", m_options.name}});
  // Makes the store exist before a central server is given its path.
  Publish();
}

Server& Cluster::AddCentralServer(ServerOptions options) {
  const std::string name = "central" + std::to_string(m_members.size() + 1) + "." + kCentralKind;
  Server& server = AddServer(name, kCentralKind, std::move(options));
  // Added only after a successful start, and by address, since RegisterAlias writes these names.
  m_members.push_back(server.Name());
  return server;
}

Server& Cluster::AddServer(const std::string& name, const std::string& kind,
                           ServerOptions options) {
  // A deque keeps its elements in place as it grows, so references handed out earlier stay good.
  Server& server = m_servers.emplace_back(*this, name, kind, std::move(options));
  server.Restart();
  return server;
}

StoreObject& Cluster::Listing(const std::string& name, const std::string& kind) {
  StoreObject* listing = FindServer(m_objects, name);
  if (!listing) listing = &m_objects.emplace_back(NewObject(m_objects, kServersFolderId, name));

  (*listing)["ZQ_SERVER_NAME"] = name;
  (*listing)["ZQ_SERVER_KIND"] = kind;
  (*listing)["ZQ_SERVER_IS_ALIVE"] = 1;
  // Does not overwrite: a server disabled through Describe is still disabled after Restart.
  listing->emplace("ZQ_DISABLED", false);
  // Drops what an earlier ListByPort left; ListByPort itself sets the port again afterwards.
  listing->erase(kIorPortProperty);
  return *listing;
}

void Cluster::List(const std::string& name, const std::string& kind, const std::string& ior) {
  Listing(name, kind)["ZQ_SERVER_IOR"] = ior;
  Publish();
}

void Cluster::ListByPort(const std::string& name, const std::string& kind, std::uint16_t iorPort) {
  Listing(name, kind)[kIorPortProperty] = std::int32_t{iorPort};
  Publish();
}

void Cluster::Describe(const std::string& name, const std::string& property, StoreValue value) {
  StoreObject* const listing = FindServer(m_objects, name);
  if (!listing) throw std::runtime_error(name + " is not listed");
  (*listing)[property] = std::move(value);
  Publish();
}

void Cluster::AddGroup(std::int32_t id, std::vector<std::string> members,
                       std::vector<std::int32_t> subgroups) {
  // Adds without looking for the id, so a repeated id gives a second object rather than replacing
  // the first.
  m_objects.push_back({{"ZQ_ID", id},
                       {"ZQ_NAME", "group" + std::to_string(id)},
                       {"ZQ_OBTYPE", kGroupType},
                       {"ZQ_GROUP_MEMBERS", std::move(members)},
                       {"ZQ_SUBGROUPS", std::move(subgroups)}});
  Publish();
}

void Cluster::AddServiceObject(const std::string& name, const std::string& cuid) {
  m_objects.emplace_back(NewObject(m_objects, kServicesFolderId, name))["ZQ_CUID"] = cuid;
  Publish();
}

SWCharString Cluster::Alias() const { return SWCharString(u"@") << m_options.name; }

void Cluster::RegisterAlias() const {
  SWCharString members;
  for (const std::string& member : m_members) members << member << u';';
  if (!UserCompanyRegistry(u"Enterprise\\DXNClusterMembers").WriteValue(Alias(), members)) {
    throw std::runtime_error("cannot write the registry");
  }
}

std::vector<Call> Cluster::Calls(const std::string& operation) const {
  std::vector<Call> calls;
  for (const Server& server : m_servers) {
    // Joined by server, not by time, so positions do not tell which of two servers was called
    // first.
    std::ranges::move(server.Calls(operation), std::back_inserter(calls));
  }
  return calls;
}

int Cluster::Count(const std::string& operation) const {
  return static_cast<int>(Calls(operation).size());
}

void Cluster::ForgetCalls() {
  for (Server& server : m_servers) server.ForgetCalls();
}

std::string Cluster::StorePath() const { return m_folder.PathOf("store"); }

void Cluster::Publish() const { WriteStore(StorePath(), m_objects); }

}  // namespace test_support
