#include "vekframework/location/server_calls.h"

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
  if (timeout != 0) object = SetTimeoutOnRemoteObject(object, OBShare(&orb), timeout);
  return AwayFromLocks([&] { return PingerEx::_narrow(object); });
}

OBObjVar<PingerEx> WithTimeout(CORBA_ORB& orb, PingerEx* pinger, std::uint32_t timeout) {
  const CORBA_Object_var bounded =
      SetTimeoutOnRemoteObject(OBShare(pinger), OBShare(&orb), timeout);
  return OBUncheckedNarrow<PingerEx>(bounded);
}

bool KeepAlivePing::TakeWait(std::uint32_t cap) {
  const std::optional<std::uint32_t> left = RecoveryDeadline::TimeoutWithin(cap);
  m_wait = left.value_or(0);
  return left.has_value();
}

bool KeepAlivePing::Send(CORBA_ORB& orb, const SWCharString& ior, const SeqSessionIds& ids,
                         bool isMarked, const std::function<void()>& beforeSending) {
  // A cut-off server would let each connection of the narrow wait its whole time.
  if (isMarked) {
    if (!TakeWait(kProbeTimeoutMs)) return false;
    ThrowIfSilentToProbe(orb, ior, m_wait);
  }
  if (!TakeWait(kPingTimeoutMs)) return false;
  const std::uint32_t reachWait = m_wait;
  OBObjVar<PingerEx> pinger = ReachPinger(orb, ior, reachWait);
  if (!pinger || !TakeWait(kPingTimeoutMs)) return false;
  if (m_wait < reachWait) pinger = WithTimeout(orb, pinger, m_wait);
  if (beforeSending) beforeSending();
  AwayFromLocks([&] { pinger->PingEx(ids); });
  return true;
}

void ThrowIfSilentToProbe(CORBA_ORB& orb, const SWCharString& ior, std::uint32_t timeout) {
  try {
    const CORBA_Object_var object = ObjectOf(orb, ior);
    if (!object) return;
    const CORBA_Object_var bounded = SetTimeoutOnRemoteObject(object, OBShare(&orb), timeout);
    AwayFromLocks([&] { bounded->_non_existent(); });
  } catch (const CORBA_SystemException& failure) {
    if (IsTimeOut(failure)) throw;
  }
}

void ThrowIfFactorySilentToProbe(IManagerLink& manager, const ServerSpecPtr& server,
                                 const SWCharString& uri) {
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
    if (!factory) throw CORBA_INV_OBJREF("the object is not a server's factory");
    work(*factory, *orb);
    return {FactoryOutcome::kDone};
  } catch (const ImplServ_QUVAFactory::connection_failure& refusal) {
    return {FactoryOutcome::kRefused, refusal.reason.view()};
  } catch (const CORBA_SystemException& failure) {
    if (IsTimeOut(failure) && wait < timeout) return RanOutOfTime();
    return {FactoryOutcome::kFailed, ToSWCharString(failure.reason()), failure._type_id(),
            IsTimeOut(failure)};
  }
}

}  // namespace Veklibhelper500
