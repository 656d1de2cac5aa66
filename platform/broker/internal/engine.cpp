#include "platform/broker/internal/engine.h"

#include <algorithm>
#include <charconv>
#include <mutex>

#include "platform/base/mutex.h"
#include "platform/broker/internal/connectors.h"
#include "platform/broker/internal/interception.h"
#include "platform/broker/internal/ipv6_only.h"
#include "platform/broker/internal/omni.h"
#include "platform/broker/internal/ssl_transport.h"
#include "platform/broker/internal/streams.h"
#include "platform/broker/internal/translate.h"
#include "platform/broker/properties.h"

#include <omniORB4/internal/orbParameters.h>

namespace broker {
namespace {

constexpr CORBA_ULong kMaxConnectionsPerServer = 10000;
constexpr CORBA_ULong kMaxRequestThreads = 10000;
constexpr CORBA_LongLong kUnset = -1;

// The values of the process-wide policies.
constinit std::atomic<CORBA_LongLong> g_timeout{kUnset};
constinit std::atomic<CORBA_LongLong> g_poolSize{kUnset};

using Options = std::vector<std::pair<const char*, std::string>>;

Options FixedOptions() {
  return {
      // The machine's omniORB settings are meant for other programs.
      {"configFile", "/dev/null"},
      {"giopMaxMsgSize", std::to_string(kMaxMessageSize)},
      {"verifyObjectExistsAndType", "0"},
      {"defaultWCharCodeSet", "UTF-16"},
      // When the pool is used up calls share its connections, since waiting could deadlock.
      {"oneCallPerConnection", "0"},
      // Octets left over at the end of a message do not break the connection.
      {"strictIIOP", "0"},
      // Unused, and its bookkeeping aborts the process when a servant calls exit.
      {"supportCurrent", "0"},
  };
}

void AddIdleTimes(Options& options) {
  if (const auto seconds = NumberProperty("ooc.orb.client_timeout")) {
    options.emplace_back("outConScanPeriod", std::to_string(*seconds));
  }
  if (const auto seconds = NumberProperty("ooc.orb.server_timeout")) {
    options.emplace_back("inConScanPeriod", std::to_string(*seconds));
  }
}

void AddThreadModel(Options& options) {
  const CORBA_BOA::ConcModel model = ChosenThreadModel().model;
  const bool pooled = model == CORBA_BOA::ConcModelThreadPool;
  const bool inTurn = !pooled && model != CORBA_BOA::ConcModelThreadPerRequest;
  const CORBA_ULong threads = pooled ? ChosenThreadModel().poolSize.load() : kMaxRequestThreads;
  options.emplace_back("threadPerConnectionPolicy", pooled ? "0" : "1");
  options.emplace_back("maxServerThreadPoolSize", std::to_string(threads));
  options.emplace_back("maxServerThreadPerConnection", std::to_string(inTurn ? 1 : threads));
  // A thread that waits on its last connection would be missing from the pool.
  options.emplace_back("threadPoolWatchConnection", pooled ? "0" : "1");
}

CORBA_ULong PoolSize() {
  // Sharing a connection would let two threads into one SSL object.
  if (HasSslTransport()) return kMaxConnectionsPerServer;
  const CORBA_LongLong policy = g_poolSize;
  if (policy != kUnset) return static_cast<CORBA_ULong>(policy);
  return NumberProperty("ooc.orb.connectionPool").value_or(kMaxConnectionsPerServer);
}

void ApplyPoolSize() {
  static constinit Nimbra500::Mutex mutex;
  const std::lock_guard lock(mutex);
  omni::orbParameters::maxGIOPConnectionPerServer = std::max<CORBA_ULong>(PoolSize(), 1);
}

// Retrying is the caller's decision. The one exception: when the place that a reference was
// forwarded to has gone and cannot have run the request, the original address is asked again.
CORBA::Boolean ShouldRetry(void*, CORBA::ULong retries, const CORBA::TRANSIENT& failure) {
  return retries == 0 && failure.minor() == omni::TRANSIENT_FailedOnForwarded &&
         failure.completed() == CORBA::COMPLETED_NO;
}

CORBA::ORB* Start() {
  PrepareSslTransport();
  AddIpv6OnlyTransport();
  AddGiop11WideCodeSet();

  Options options = FixedOptions();
  AddIdleTimes(options);
  AddThreadModel(options);
  options.emplace_back("clientTransportRule", ChooseConnectors());

  const auto table = std::make_unique<const char*[][2]>(options.size() + 1);
  for (std::size_t i = 0; i < options.size(); ++i) {
    table[i][0] = options[i].first;
    table[i][1] = options[i].second.c_str();
  }

  // Not an option, so that ORBtraceLevel in the environment can still turn omniORB's log on.
  omniORB::traceLevel = 0;
  int argc = 0;
  CORBA::ORB* orb = CORBA::ORB_init(argc, nullptr, "omniORB4", table.get());
  omniORB::installTransientExceptionHandler(nullptr, ShouldRetry);
  InstallConnectionHook();
  InstallContextHooks();
  InstallSslHook();
  ApplyPoolSize();
  return orb;
}

}  // namespace

ThreadModel& ChosenThreadModel() {
  static constinit ThreadModel chosen;
  return chosen;
}

CORBA::ORB& StartEngine() {
  static CORBA::ORB* const orb = Translated(Start);
  return *orb;
}

void ApplyPolicies(const std::map<CORBA_PolicyType, CORBA_Policy_var>& policies) {
  const auto valueOf = [&](CORBA_PolicyType type) -> std::optional<CORBA_LongLong> {
    if (!policies.contains(type)) return std::nullopt;
    return policies.at(type)->value();
  };
  g_timeout = valueOf(OB_TIMEOUT_POLICY).value_or(kUnset);
  g_poolSize = valueOf(OB_CONNECTIONPOOL_POLICY).value_or(kUnset);
  RequireProtocol(valueOf(OB_PROTOCOL_POLICY));
  ApplyPoolSize();
}

VEK_HOT CORBA_ULong DefaultTimeout() {
  const CORBA_LongLong timeout = g_timeout;
  return timeout == kUnset ? 0 : static_cast<CORBA_ULong>(timeout);
}

bool IsSwitchedOff(const std::string& property) {
  return OBProperties::instance()->getProperty(property) == "false";
}

std::optional<CORBA_ULong> NumberProperty(const std::string& property) {
  const std::string text = OBProperties::instance()->getProperty(property).value_or("");
  CORBA_ULong number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

}  // namespace broker
