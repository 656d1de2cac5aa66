#include "proxies/call_loop.h"

#include <utility>

#include "idl/VEK.h"
#include "platform/base/resources.h"
#include "platform/base/trace.h"
#include "vekframework/core/framework_errors.h"
#include "vekframework/core/recovery.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

using Failure = VEKFrameworkException;
using SessionGuard = MRWLockHelper<ManagedService>;
using Attempt = std::function<void(void* stub)>;

constexpr std::uint32_t kUnknownErrorText = 50213;

bool IsGivenUp(std::int32_t state) {
  return state == ManagedService::DEAD || state == ManagedService::SUSPENDED;
}

// The service at one moment.
struct Snapshot {
  std::int32_t state;
  std::int32_t ticket;
  CORBA_Object_var object;  // Counted, since a fail-over elsewhere may drop it during the call.
  void* stub;               // `object` as the proxy's class.
  bool isServerSilent;
};

class CallLoop {
 public:
  CallLoop(const ProxyFrame& proxy, const char* stubId)
      : m_service(*proxy.service),
        m_lastError(proxy.lastError),
        m_stubId(stubId),
        kTraceSource(proxy.traceSource) {}

  void Run(const Attempt& attempt) {
    m_service.pulse();
    bool again = false;
    do {
      const Snapshot seen = TakeSnapshot();
      if (seen.state == ManagedService::DEAD) break;
      // A server that another call found silent would only keep this one waiting as long.
      if (seen.state == ManagedService::OK && !seen.isServerSilent) {
        if (Succeeds(attempt, seen)) return;

        // Nothing is left to mend. A first failure is the caller's to repeat; once the loop is
        // retrying, it goes on with the new stub, and this pass does not count.
        if (WasReplacedSince(seen)) continue;
      }
      again = Reconnect(seen);
    } while (again);
    GiveUp();
  }

 private:
  Snapshot TakeSnapshot() {
    SessionGuard guard(&m_service);
    guard.lock();
    CheckSession();

    Snapshot seen{m_service.getState(), m_service.getFailoverTicket(), OBShare(m_service.getStub()),
                  nullptr, false};
    if (seen.object) seen.stub = seen.object->_OB_narrowHelp(m_stubId);
    // A service that is not OK has no stub: the assertion then tells of a fail-over under way, and
    // the loop re-validates it.
    const bool hasStub =
        VEK_ASSERT(seen.stub, ReportedAs("stub != NULL"), "the stub object shouldn't be null");
    if (seen.state != ManagedService::OK) return seen;
    if (!hasStub)
      ThrowNullService(m_service.getSvc().c_str(), m_service.getSvr()->getName().c_str());
    seen.isServerSilent = m_service.isServerSilent();
    return seen;
  }

  void CheckSession() {
    try {
      m_service.checkState();
    } catch (const Failure& failure) {
      // Misspelt on purpose: keep it as it is.
      VEK_TRACE("session invalide: ", failure.toString());
      throw;
    }
  }

  // False after a recoverable failure. The helper alone decides that, whether or not the server
  // may have run the call.
  bool Succeeds(const Attempt& attempt, const Snapshot& seen) {
    m_timedOut = false;
    try {
      if (ManagedService::TESTS_ENABLED) m_service.triggerTestExceptions();
      attempt(seen.stub);
      return true;
    } catch (const VEK_vek_abuse& refusal) {
      if (!m_service.isRecoverable(refusal)) {
        // Misspelt on purpose: keep it as it is.
        VEK_TRACE("Irrecovrable VEK_vek_abuse exception:%1", refusal.details.view());
        ThrowIrrecoverable(refusal);
      }
      VEK_TRACE("recoverable VEK_vek_abuse exception:%1", refusal.details.view());
    } catch (const CORBA_SystemException& failure) {
      if (!m_service.isRecoverable(failure)) {
        // Misspelt on purpose: keep it as it is.
        VEK_TRACE("Irrecovrable system exception:%1", failure.reason());
        ThrowIrrecoverable(failure);
      }
      VEK_TRACE("recoverable system exception:%1", failure.reason());
      m_timedOut = IsTimeOut(failure);
    }
    return false;
  }

  bool WasReplacedSince(const Snapshot& seen) {
    SessionGuard guard(&m_service);
    guard.lock();
    return m_service.getState() == ManagedService::OK &&
           m_service.getFailoverTicket() != seen.ticket;
  }

  // Whether to make another pass.
  bool Reconnect(const Snapshot& seen) {
    // One deadline over every re-validation of the call, however many passes it makes.
    if (!m_deadline) m_deadline.emplace(RecoveryBudget());
    SessionGuard guard(&m_service);
    // A caller that holds the session's read side is refused the write side: its recovery would
    // write the service unguarded, beside any other such caller.
    if (!guard.lockModify()) ThrowReadSideHeld(u"session", m_service.getSvc().c_str());

    // Of all who saw the same stub fail, only the first to get here replaces it. That is done even
    // when no retry is left, for the sake of the next call. Those who waited while it failed share
    // that outcome, and do not make another recovery: also those who came while it was under way,
    // and found the service without its stub. Unless it failed for its lack of time, and this one
    // has some left.
    const bool wasLive = seen.state == ManagedService::OK || seen.state == ManagedService::INVALID;
    const bool mayDoBetter = m_service.getState() == ManagedService::SUSPENDED &&
                             m_service.hasRecoveryRunOutOfTime() && !RecoveryDeadline::HasPassed();
    const bool hasFailedSince = wasLive && IsGivenUp(m_service.getState()) && !mayDoBetter;
    if (m_service.getFailoverTicket() == seen.ticket && !hasFailedSince) {
      // Else the re-validation might choose the silent server again, and wait once more.
      if (std::exchange(m_timedOut, false)) m_service.markServerSilent();
      ReValidate();
      if (m_service.getState() != ManagedService::OK) return false;
    }
    return !IsGivenUp(m_service.getState()) && m_retries++ < ManagedService::INVOKE_LOOP_INSANITY;
  }

  void ReValidate() {
    try {
      m_service.reValidate();
    } catch (const Failure& failure) {
      m_lastError = failure.toString();
      ThrowReconnectFailed(
          // Misspelt on purpose: keep it as it is.
          u"Failed to reconnect to another server bacause of vekframework exception");
    } catch (const CORBA_Exception& caught) {
      const Failure failure(
          Failure::RECONNECT_FAILED,
          u"Failed to reconnect to another server because of corba system exception",
          FrameworkText::kReconnectFailed, caught, m_service.getSvc().c_str());
      m_lastError = failure.getSubstParam()[0];
      throw failure;
    } catch (...) {
      VEK_ASSERT(false, "unknown exception caught");
      m_lastError = ResourceText(kUnknownErrorText);
      // Misspelt on purpose: keep it as it is.
      ThrowReconnectFailed(u"Failed to reconnect to another server bacause of unknown exception");
    }
  }

  [[noreturn]] void GiveUp() const {
    if (IsGivenUp(m_service.getState())) {
      // The last error is written under the write lock, by any thread that shares the proxy.
      SessionGuard guard(&m_service);
      guard.lock();
      ThrowReconnectFailed(u"Failed to do the reconnection as service as marked as dead");
    }
    throw Failure(Failure::MANUAL_RETRY, u"Manually retry needed", FrameworkText::kManualRetry,
                  m_service.getSvc().c_str());
  }

  [[noreturn]] void ThrowReconnectFailed(const char16_t* text) const {
    throw Failure(Failure::RECONNECT_FAILED, text, FrameworkText::kReconnectFailed,
                  m_lastError.c_str(), m_service.getSvc().c_str());
  }

  [[noreturn]] void ThrowIrrecoverable(const CORBA_Exception& caught) const {
    // Misspelt on purpose: keep it as it is.
    throw Failure(Failure::IRRECOVERABLE, u"CORBA system exception that is irrecovrable",
                  FrameworkText::kIrrecoverable, caught, m_service.getSvc().c_str());
  }

  ManagedService& m_service;
  SWCharString& m_lastError;
  const char* const m_stubId;
  const char* const kTraceSource;  // The trace macros report under the name of the proxy's file.
  std::int32_t m_retries = 0;
  bool m_timedOut = false;  // By the latest attempt.
  std::optional<RecoveryDeadline> m_deadline;
};

}  // namespace

void RunCallLoop(const ProxyFrame& proxy, const char* stubId, const Attempt& attempt) {
  if (!proxy.service) {
    const SessionGuard reportsTheNull(nullptr);
    ThrowNullService(u"", u"");
  }
  CallLoop(proxy, stubId).Run(attempt);
}

}  // namespace Veklibhelper500
