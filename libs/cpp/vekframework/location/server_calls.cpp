/*
 * Makes the bounded remote calls to pingers and factories, and sorts their failures by what they
 * show of the server. A wait is the smaller of its own limit and what RecoveryDeadline leaves, so
 * a time-out counts against the server only if the wait was long enough. KeepAlivePing reports
 * each result to the calling thread's KeepAliveRound, which decides what a later run repeats.
 * CallFactory turns its failures into a FactoryOutcome and raises a thread-local flag for
 * OutOfTimeWatch.
 */
#include "vekframework/location/server_calls.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

#include "vekframework/AbstractServerHandler.h"
#include "vekframework/core/MRWLock.h"
#include "vekframework/core/framework_errors.h"
#include "vekframework/core/recovery.h"
#include "vekframework/location/manager_link.h"
#include "veklibhelper/getclient.h"

using namespace Nimbra500;

namespace Veklibhelper500 {

CORBA_Object_var ObjectOf(CORBA_ORB& orb, const SWCharString& ior) {
  return orb.string_to_object(ToSAnsiString(ior).c_str());
}

SWCharString IOROf(CORBA_ORB& orb, const CORBA_Object* object) {
  const CORBA_String_var text = orb.object_to_string(object);
  return ToSWCharString(text.view());
}

OBObjVar<PingerEx> ReachPinger(CORBA_ORB& orb, const SWCharString& ior, std::uint32_t timeout) {
  CORBA_Object_var object = ObjectOf(orb, ior);
  // The bound has to be in place before the narrow, which is itself a round trip and would
  // otherwise wait for the process's own limit.
  if (timeout != 0) object = SetTimeoutOnRemoteObject(object, OBShare(&orb), timeout);
  return AwayFromLocks([&] { return PingerEx::_narrow(object); });
}

OBObjVar<PingerEx> WithTimeout(CORBA_ORB& orb, PingerEx* pinger, std::uint32_t timeout) {
  const CORBA_Object_var bounded =
      SetTimeoutOnRemoteObject(OBShare(pinger), OBShare(&orb), timeout);
  // The reference comes from a PingerEx, so its type is known and the narrow can go unchecked,
  // without a request.
  return OBUncheckedNarrow<PingerEx>(bounded);
}

namespace {

thread_local KeepAliveRound* t_round = nullptr;

}  // namespace

void KeepAliveRound::Begin() {
  const std::lock_guard lock(m_mutex);
  m_gone.clear();
  m_owing.clear();
  m_asked.clear();
  m_isMakeUp = false;
  m_isOwed = false;
}

// The debts of the last run become the list of those to ask, and `m_owing` starts empty for the
// new one. If A sent its pings and B owes one, Asks then refuses A and admits B. `m_gone` is kept,
// so B skips the servers that it has already reached.
bool KeepAliveRound::TakeOwed() {
  const std::lock_guard lock(m_mutex);
  if (!m_isOwed.exchange(false)) return false;
  m_isMakeUp = true;
  m_asked = std::exchange(m_owing, {});
  return true;
}

KeepAliveRound::Run::Run(KeepAliveRound& round) : m_outer(std::exchange(t_round, &round)) {}

KeepAliveRound::Run::~Run() {
  // EndRun goes to `t_round`, so the outer round may be put back only afterwards.
  t_round->EndRun();
  t_round = m_outer;
}

KeepAliveRound* KeepAliveRound::Current() { return t_round; }

bool KeepAliveRound::Asks(const void* handler) {
  const std::lock_guard lock(m_mutex);
  if (m_isMakeUp && !m_asked.contains(handler)) return false;
  // NoteOwed charges this handler, so its pings must follow before another handler asks.
  m_handler = handler;
  return true;
}

bool KeepAliveRound::HasGone(const SWCharString& ior) const {
  const std::lock_guard lock(m_mutex);
  return m_gone.contains(ior);
}

void KeepAliveRound::NoteGone(const SWCharString& ior) {
  const std::lock_guard lock(m_mutex);
  m_gone.insert(ior);
}

void KeepAliveRound::NoteOwed() {
  const std::lock_guard lock(m_mutex);
  m_owing.insert(m_handler);
}

void KeepAliveRound::EndRun() {
  const std::lock_guard lock(m_mutex);
  m_handler = nullptr;
  // The flag is set here alone, so a debt shows in IsOwed only once its run has ended.
  m_isOwed = !m_owing.empty();
}

bool KeepAlivePing::TakeWait(std::uint32_t cap) {
  const std::optional<std::uint32_t> left = RecoveryDeadline::TimeoutWithin(cap);
  // With no time left the wait becomes 0, so that ShowsSilence is false for it.
  m_wait = left.value_or(0);
  return left.has_value();
}

bool KeepAlivePing::Send(CORBA_ORB& orb, const SWCharString& ior, const SeqSessionIds& ids,
                         bool isMarked, const std::function<void()>& beforeSending) {
  KeepAliveRound* const round = KeepAliveRound::Current();
  if (!round) return Make(orb, ior, ids, isMarked, beforeSending) == kSent;
  if (round->HasGone(ior)) return true;
  try {
    const Outcome outcome = Make(orb, ior, ids, isMarked, beforeSending);
    if (outcome == kKeptBack) {
      round->NoteOwed();
    } else {
      // An object that is no pinger is noted here too, though nothing was sent: another try in the
      // same round would find the same.
      round->NoteGone(ior);
    }
    return outcome == kSent;
  } catch (const CORBA_SystemException& failure) {
    // A wait that the deadline cut short has not shown the server silent.
    if (IsTimeOut(failure) && !ShowsSilence()) {
      round->NoteOwed();
    } else {
      // A ping that failed for good counts as gone, so a make-up run does not wait for that server
      // again.
      round->NoteGone(ior);
    }
    throw;
  } catch (...) {
    round->NoteGone(ior);
    throw;
  }
}

KeepAlivePing::Outcome KeepAlivePing::Make(CORBA_ORB& orb, const SWCharString& ior,
                                           const SeqSessionIds& ids, bool isMarked,
                                           const std::function<void()>& beforeSending) {
  // A cut-off server would let each connection of the narrow wait its whole time.
  if (isMarked) {
    if (!TakeWait(kProbeTimeoutMs)) return kKeptBack;
    ThrowIfSilentToProbe(orb, ior, m_wait);
  }
  if (!TakeWait(kPingTimeoutMs)) return kKeptBack;
  const std::uint32_t reachWait = m_wait;
  OBObjVar<PingerEx> pinger = ReachPinger(orb, ior, reachWait);
  if (!pinger) return kNoPinger;
  if (!TakeWait(kPingTimeoutMs)) return kKeptBack;
  // The pinger still carries the bound of the narrow. With 25000 ms left, the narrow may take
  // 20000; if it uses 10000, only 15000 remain, and the ping gets a reference with that shorter
  // bound.
  if (m_wait < reachWait) pinger = WithTimeout(orb, pinger, m_wait);
  // Runs after the last check of the deadline and outside AwayFromLocks, so the caller's locks are
  // still held here.
  if (beforeSending) beforeSending();
  AwayFromLocks([&] { pinger->PingEx(ids); });
  return kSent;
}

void ThrowIfSilentToProbe(CORBA_ORB& orb, const SWCharString& ior, std::uint32_t timeout) {
  try {
    const CORBA_Object_var object = ObjectOf(orb, ior);
    if (!object) return;
    const CORBA_Object_var bounded = SetTimeoutOnRemoteObject(object, OBShare(&orb), timeout);
    // The answer itself is ignored: even a server that denies the object has shown that it is not
    // silent.
    AwayFromLocks([&] { bounded->_non_existent(); });
  } catch (const CORBA_SystemException& failure) {
    if (IsTimeOut(failure)) throw;
  }
}

void ThrowIfFactorySilentToProbe(IManagerLink& manager, const ServerSpecPtr& server,
                                 const SWCharString& uri) {
  // The look-up takes the spec by a reference that it may change, so it gets a copy and the
  // caller's stays as it is.
  ServerSpecPtr copy = MakeRef<ServerSpec>(*server);
  const SWCharString ior = manager.getQUVAFactoryIOR(copy, uri);
  if (!ior.empty()) ThrowIfSilentToProbe(*manager.getORB(), ior);
}

namespace {

thread_local bool t_ranOutOfTime = false;

FactoryOutcome RanOutOfTime() {
  t_ranOutOfTime = true;
  return {FactoryOutcome::kOutOfTime};
}

}  // namespace

OutOfTimeWatch::OutOfTimeWatch() : m_outer(std::exchange(t_ranOutOfTime, false)) {}

// The flag is joined with the outer one, so an enclosing watch also learns of a call that ran out
// of time within this one.
OutOfTimeWatch::~OutOfTimeWatch() { t_ranOutOfTime = t_ranOutOfTime || m_outer; }

bool OutOfTimeWatch::HasRunOut() const { return t_ranOutOfTime; }

FactoryOutcome CallFactory(const SWCharString& ior, std::uint32_t timeout,
                           const FactoryWork& work) {
  const ManagerLinkPtr manager = CurrentManager();
  if (!manager) return {FactoryOutcome::kSkipped};
  // Without a deadline, the bound stands as it is.
  std::uint32_t wait = timeout;
  if (timeout != 0) {
    const std::optional<std::uint32_t> left = RecoveryDeadline::TimeoutWithin(timeout);
    if (!left) return RanOutOfTime();
    wait = *left;
  }

  const CORBA_ORB_var orb = manager->getORB();
  try {
    CORBA_Object_var object = ObjectOf(*orb, ior);
    AbstractServerHandler::setTimeoutPolicy(wait, object);
    const OBObjVar<ImplServ_QUVAFactory> factory =
        AwayFromLocks([&] { return ImplServ_QUVAFactory::_narrow(object); });
    // Raised inside the `try`, so an object of another kind ends as kFailed through the handler
    // below.
    if (!factory) throw CORBA_INV_OBJREF("the object is not a server's factory");
    work(*factory, *orb);
    return {FactoryOutcome::kDone};
  } catch (const ImplServ_QUVAFactory::connection_failure& refusal) {
    return {FactoryOutcome::kRefused, refusal.reason.view()};
  } catch (const CORBA_SystemException& failure) {
    // Only a wait cut shorter than a probe's shows nothing: one that lasted as long as a probe
    // does shows the server frozen, however far short of its bound the caller's time cut it.
    if (IsTimeOut(failure) && wait < std::min(timeout, kProbeTimeoutMs)) return RanOutOfTime();
    // With a `timeout` of 10000, a time-out after 5000 ms arrives here, while one after 2000 has
    // left as kOutOfTime. An uncut `timeout` of 1000 arrives here too, as the wait is then no
    // shorter than the smaller of the two limits.
    return {FactoryOutcome::kFailed, ToSWCharString(failure.reason()), failure._type_id(),
            IsTimeOut(failure)};
  }
}

}  // namespace Veklibhelper500
