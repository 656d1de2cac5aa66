#include "vekframework/services/client_broker.h"

#include "platform/base/command_line.h"
#include "platform/base/number_text.h"
#include "platform/base/registry.h"
#include "platform/base/trace.h"
#include "vekframework/core/recovery.h"
#include "veklibhelper/corba_init.h"
#include "veklibhelper/oci_config.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

constexpr char kTraceSource[] = "ServiceMgr";

constexpr char kOrbVersion[] = "3.3.2.7 - Modified by Morveth Software";

constexpr std::uint32_t kDefaultConnections = 5;
constexpr std::uint32_t kMostConnections = 100;
constexpr std::uint32_t kDefaultTimeout = 600000;
constexpr std::uint32_t kShortestTimeout = 30000;
constexpr std::int32_t kDefaultThreads = 32;
constexpr std::int32_t kFewestThreads = 12;
constexpr std::int32_t kMostThreads = 150;

class YUBRegistry : public CompanyRegistry {
 public:
  YUBRegistry() : CompanyRegistry(u"YUB") {}
};

CORBA_ORB_var InitOrb() {
  int argc = 0;
  return CORBA_ORB_init(argc, nullptr, "", kOrbVersion);
}

void SetProperty(const char* name, const SWCharString& value) {
  OBProperties::instance()->setProperty(name, ToSAnsiString(value).c_str());
}

void SetSwitch(const char* name, const SWCharString& value) {
  SetProperty(name, value.equalsNoCase(u"false") ? u"false" : u"true");
}

void ApplyAddressing(const Registry& settings) {
  SetSwitch("ooc.boa.numeric", settings.ReadValue(u"NumericIP"));
  const SWCharString ipv4 = settings.ReadValue(u"IPv4Server");
  if (!ipv4.empty()) SetSwitch("ooc.boa.add_iiop_acceptor", ipv4);
  const SWCharString ipv6 = settings.ReadValue(u"IPv6Server");
  if (!ipv6.empty()) SetSwitch("ooc.boa.add_iiop_acceptor6", ipv6);
}

// Gives the size for the policy, which outranks the property.
std::uint32_t ApplyConnectionPool(const Registry& settings) {
  const SWCharString text = settings.ReadValue(u"ConnectionPool");
  std::uint32_t size = kDefaultConnections;
  if (text.empty() || (StringConvToInteger(text, size) && size > kMostConnections)) {
    size = kDefaultConnections;
    SetProperty("ooc.orb.connectionPool", SWCharString() << size);
  } else {
    SetProperty("ooc.orb.connectionPool", text);
  }
  return size;
}

std::uint32_t ReadTimeout(const Registry& settings) {
  const SWCharString text =
      settings.ReadValue(u"ConnectionTimeout", SWCharString() << kDefaultTimeout);
  std::uint32_t timeout = 0;
  const bool isNumber = StringConvToInteger(text, timeout);
  return isNumber && (timeout == 0 || timeout >= kShortestTimeout) ? timeout : kDefaultTimeout;
}

void ApplyPolicies(CORBA_ORB& orb, std::uint32_t connections, std::uint32_t timeout) {
  CORBA_PolicyList policies;
  const auto add = [&](CORBA_PolicyType type, auto value) {
    CORBA_Any any;
    any <<= value;
    policies.append(orb.create_policy(type, any));
  };
  add(OB_CONNECTION_REUSE_POLICY, true);
  add(OB_CONNECTIONPOOL_POLICY, connections);
  add(OB_RECONNECT_POLICY, true);
  SetCallTimeout(timeout);
  if (timeout != 0) {
    add(OB_TIMEOUT_POLICY, timeout);
    // A connection must not be closed as idle under a call that may still be answered.
    const SWCharString idleSeconds = SWCharString() << timeout / 1000 * 2;
    SetProperty("ooc.orb.server_timeout", idleSeconds);
    SetProperty("ooc.orb.client_timeout", idleSeconds);
  }

  const CORBA_Object_var object = orb.resolve_initial_references("ORBPolicyManager");
  if (const CORBA_PolicyManager_var manager = CORBA_PolicyManager::_narrow(object)) {
    manager->set_policy_overrides(policies);
  } else {
    VEK_ASSERT(false, "Failed to set timeout policy");
  }
}

void ApplyThreadModel(CORBA_BOA& boa, const Registry& settings) {
  std::int32_t threads = 0;
  if (!StringConvToInteger(settings.ReadValue(u"ThreadPoolSize"), threads) || threads == 0) {
    boa.conc_model(CORBA_BOA::ConcModelThreadPerRequest);
    return;
  }
  if (threads < kFewestThreads || threads > kMostThreads) threads = kDefaultThreads;
  boa.conc_model(CORBA_BOA::ConcModelThreadPool);
  boa.conc_model_thread_pool(static_cast<CORBA_ULong>(threads));
}

ClientBroker JoinHostsBroker() {
  const CORBA_BOA_var hostsAdapter = CORBA_BOA::_OB_instance();
  ClientBroker broker;
  broker.orb = InitOrb();
  broker.boa = broker.orb->BOA_init();
  if (!hostsAdapter) broker.boa->conc_model(CORBA_BOA::ConcModelThreaded);
  return broker;
}

ClientBroker SetUpOwnBroker() {
  const YUBRegistry settings;
  const CParamLineArgs noArgs;  // The host's own arguments do not choose transports.
  ClientBroker broker;

  ApplyAddressing(settings);
  const std::uint32_t connections = ApplyConnectionPool(settings);
  CORBA_Init::AddSocksProperty();
  OCI_Config::Initialize_BeforeORBInit(noArgs, settings, OCI_Config::ServerType_Both);
  broker.orb = InitOrb();
  ApplyPolicies(*broker.orb, connections, ReadTimeout(settings));

  OCI_Config::Initialize_BeforeBOAInit(noArgs, settings);
  broker.boa = broker.orb->BOA_init();
  broker.orb->conc_model(CORBA_ORB::ConcModelThreaded);
  ApplyThreadModel(*broker.boa, settings);
  OCI_Config::Initialize_AfterORBBOAInit(noArgs, settings, broker.orb, broker.boa, false);
  return broker;
}

}  // namespace

ClientBroker OpenClientBroker() {
  const CORBA_ORB_var hostsOrb = CORBA_ORB::_OB_instance();
  return hostsOrb ? JoinHostsBroker() : SetUpOwnBroker();
}

}  // namespace Veklibhelper500
