/*
 * Builds a small cluster with a logged-on client and keeps threads calling its services, so that a
 * test can silence the central servers and measure what the callers see. Each Caller loops on its
 * own thread and books every finished call in a record under its own mutex; the scene's methods
 * query or sum those records by role. A test starts the callers, marks the beginning of the
 * measured span, disturbs the servers and reads the records, which outlast StopCalling.
 */
#include "silent_centrals.h"

#include <algorithm>

#include "idl/vek_s_proxy.h"
#include "support/session_helper.h"
#include "support/temp_registry.h"
#include "support/wait.h"
#include "vekframework/ManagedSessions.h"
#include "vekframework/VEKFrameworkException.h"
#include "veklibhelper/service_names.h"

using namespace Nimbra500;
using namespace Veklibhelper500;

namespace silent_centrals {
namespace {

using SessionProxy = VEKSERVICES_NAMESPACE::VEK_VEKs_SessionBatchExProxy;

constexpr char16_t kService[] = u"Session";

// Leaves the processors to the servers between calls.
constexpr std::chrono::microseconds kPause(500);

// The empty text if `work` ends well, or how it failed: "<what>error <code>".
std::string Outcome(const char* what, const std::function<void()>& work) try {
  work();
  return {};
} catch (const VEKFrameworkException& failure) {
  // With "request " and code 16 this gives "request error 16". An exception of a type not caught
  // here passes through, and on a caller's thread it would end the process.
  return what + ("error " + std::to_string(failure.errCode()));
} catch (const CORBA_Exception& failure) {
  return std::string("a bare ") + typeid(failure).name();
}

std::string Ask(SessionProxy& proxy) {
  return Outcome("", [&] {
    CORBA_WString_var server, sessionId, instance, service;
    proxy.GetUserInfo(server.out(), sessionId.out(), instance.out(), service.out());
  });
}

ManagedServicePtr Request(const SWCharString& id, ServerSpecPtr spec,
                          const test_support::Logon& logon) {
  return ServiceMgrFactory::getServiceMgr()->getManagedService(
      id, kService, spec, logon.uri, logon.token, test_support::SessionHelperFactory());
}

}  // namespace

CallRecord& CallRecord::operator+=(const CallRecord& other) {
  answered += other.answered;
  for (const auto& [outcome, count] : other.failures) failures[outcome] += count;
  // The outcome travels with the duration: 3 s "answered" plus 5 s "error 16" leaves 5 s "error
  // 16".
  if (other.longest > longest) {
    longest = other.longest;
    slowest = other.slowest;
  }
  longestAfterFailure = std::max(longestAfterFailure, other.longestAfterFailure);
  return *this;
}

SilentCentrals::SilentCentrals(bool throughProxies)
    : behindProxies(throughProxies),
      cluster({.recordsCalls = false, .behindProxies = throughProxies}),
      first(cluster.AddCentralServer()),
      second(cluster.AddCentralServer()),
      logon(first.LogOn()) {
  for (const char* name : {"page1", "page2"}) cluster.AddServer(name, "pageserver");
  // The time-out must be written before the manager exists, which is why the manager is made here
  // and not among the initializers.
  test_support::WriteShortestTimeout();
  m_manager.emplace();
}

SilentCentrals::~SilentCentrals() {
  // The calls in flight end sooner once the central servers speak.
  for (test_support::Server* server : {&first, &second}) {
    if (!server->IsRunning()) continue;
    server->Thaw();
    if (behindProxies) server->SetTraffic(test_support::FaultProxy::Mode::kPass);
  }
  // Joins the threads while the manager, the clock and the cluster that their calls use still
  // exist.
  StopCalling();
}

void SilentCentrals::StartCalling(int threads) {
  const SWCharString central = first.WideName();
  // Holds its own copy of the name, because the request callers keep this lambda after
  // StartCalling has returned.
  const auto centralSpec = [central] {
    return MakeRef<ServerSpec>(central, ServerKinds::DXN, central);
  };
  // Both services are bound before any thread starts, so a failure here leaves no caller running.
  const ManagedServicePtr application =
      Request(IManagedService::NO_ID, MakeRef<ServerSpec>(u"", u"pageserver", central), logon);
  const ManagedServicePtr atCentral = Request(IManagedService::NO_ID, centralSpec(), logon);

  for (int thread = 0; thread < threads; ++thread) {
    for (const ManagedServicePtr& service : {application, atCentral}) {
      // The threads share the managed service but not the proxy. The shared pointer keeps the
      // proxy alive in the caller's function, which std::function requires to be copyable.
      auto proxy = std::make_shared<SessionProxy>();
      proxy->m_managedSvc = service;
      m_callers.emplace_back(service == application ? Role::kApplication : Role::kCentral,
                             [proxy] { return Ask(*proxy); });
    }
    // An id for each thread keeps one thread's removal from naming another's service.
    const SWCharString id = SWCharString(u"asks") << std::int32_t{thread};
    m_callers.emplace_back(Role::kRequest, [this, id, centralSpec] {
      SessionProxy proxy;
      // Removal and request run in one Outcome, so a failure of either is booked as a "request"
      // failure and the call itself is skipped.
      const std::string refused = Outcome("request ", [&] {
        ServerSpecPtr spec = centralSpec();
        ServiceMgrFactory::getServiceMgr()->remove(id, kService, spec, logon.uri);
        proxy.m_managedSvc = Request(id, spec, logon);
      });
      return refused.empty() ? Ask(proxy) : refused;
    });
  }
  // The threads hold pointers to their callers, which a deque leaves in place as it grows.
  for (Caller& caller : m_callers) caller.Start();
}

void SilentCentrals::StopCalling() {
  // Replacing the jthread requests a stop and joins, so this waits for each call in flight.
  // Repeating it is harmless.
  for (Caller& caller : m_callers) caller.Stop();
}

void SilentCentrals::Mark() {
  for (Caller& caller : m_callers) caller.Mark();
}

CallRecord SilentCentrals::Record(Role role) const {
  CallRecord record;
  for (const Caller& caller : m_callers) {
    if (caller.Kind() == role) record += caller.Record();
  }
  return record;
}

bool SilentCentrals::HasFailed(Role role, std::int64_t failures) const {
  return std::ranges::all_of(m_callers, [&](const Caller& caller) {
    return caller.Kind() != role || caller.FailuresSinceMark() >= failures;
  });
}

bool SilentCentrals::AwaitAnswers(Clock::time_point since, std::chrono::milliseconds limit) {
  return test_support::WaitUntil(
      [&] {
        return std::ranges::all_of(
            m_callers, [&](const Caller& caller) { return caller.IsAnsweredSince(since); });
      },
      limit);
}

// Moves the manual clock just past the interval, so no real time has to pass.
void SilentCentrals::MakeKeepAliveDue() { m_clock.Advance(ManagedSessions::PING_INTERVAL + 1); }

SilentCentrals::Caller::Caller(Role role, std::function<std::string()> call)
    : m_role(role), m_call(std::move(call)) {}

void SilentCentrals::Caller::Start() {
  m_thread = std::jthread([this](const std::stop_token& stop) {
    while (!stop.stop_requested()) {
      CallOnce();
      std::this_thread::sleep_for(kPause);
    }
  });
}

// Leaves m_latestAnswered alone, as AwaitAnswers compares it with a time of its own. A call in
// flight now will count in the new record with its whole length.
void SilentCentrals::Caller::Mark() {
  const std::lock_guard guard(m_mutex);
  m_record = {};
  m_failures = 0;
  m_firstFailure = Clock::time_point::max();
}

CallRecord SilentCentrals::Caller::Record() const {
  const std::lock_guard guard(m_mutex);
  return m_record;
}

std::int64_t SilentCentrals::Caller::FailuresSinceMark() const {
  const std::lock_guard guard(m_mutex);
  return m_failures;
}

bool SilentCentrals::Caller::IsAnsweredSince(Clock::time_point since) const {
  const std::lock_guard guard(m_mutex);
  return m_latestAnswered >= since;
}

void SilentCentrals::Caller::CallOnce() {
  const Clock::time_point start = Clock::now();
  // Runs without the lock, so that readers of the record need not wait out a long call.
  const std::string failure = m_call();
  const Clock::duration length = Clock::now() - start;

  const std::lock_guard guard(m_mutex);
  if (length > m_record.longest) {
    m_record.longest = length;
    m_record.slowest = failure.empty() ? "answered" : failure;
  }
  // Must come before m_firstFailure is updated. That holds the end of the first failed call: if
  // one fails at 30 s, only calls begun later than 30 s count here. Until a failure it is the
  // maximum, which no start exceeds.
  if (start > m_firstFailure) {
    m_record.longestAfterFailure = std::max(m_record.longestAfterFailure, length);
  }
  if (failure.empty()) {
    ++m_record.answered;
    // Keeps the start and not the end, so a call begun during the silence and answered after it
    // does not satisfy AwaitAnswers.
    m_latestAnswered = start;
    return;
  }
  ++m_record.failures[failure];
  ++m_failures;
  m_firstFailure = std::min(m_firstFailure, start + length);
}

}  // namespace silent_centrals
