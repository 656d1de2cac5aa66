#pragma once

// The calls that the handlers and the controller make to servers that they know by an IOR text.

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>

#include "idl/ImplServ.h"
#include "idl/Pinger.h"
#include "platform/base/mutex.h"
#include "platform/base/string.h"
#include "platform/broker/orb.h"
#include "vekframework/ServerSpec.h"

namespace Veklibhelper500 {

class IManagerLink;

// How long a probe of a server waits: long enough for a busy server to answer, and short beside a
// call time-out.
inline constexpr std::uint32_t kProbeTimeoutMs = 3000;

// Raises, as a call that timed out does, if the object `ior` lets a probe time out; any other
// failure is left to the request that follows. For the requests made under the cache's write
// lock, which a server that has fallen silent since it last answered would keep, and every call
// that waits for the lock, for a whole time-out. A caller short of time may give the probe less.
void ThrowIfSilentToProbe(CORBA_ORB& orb, const Nimbra500::SWCharString& ior,
                          std::uint32_t timeout = kProbeTimeoutMs);

// The same for the factory of `server`, at the reference that the manager gives for `uri`; nothing
// is asked without one. Raises as the manager's look-up does.
void ThrowIfFactorySilentToProbe(IManagerLink& manager, const ServerSpecPtr& server,
                                 const Nimbra500::SWCharString& uri);

// These ask nobody. A malformed text raises CORBA_INV_OBJREF.
CORBA_Object_var ObjectOf(CORBA_ORB& orb, const Nimbra500::SWCharString& ior);
Nimbra500::SWCharString IOROf(CORBA_ORB& orb, const CORBA_Object* object);

// Nil for another kind of object. The question is a round trip, and so raises for a dead server,
// which the one-way ping alone might not.
// A `timeout` in milliseconds bounds that question and the calls of the pinger; 0 keeps the
// process's own limit.
OBObjVar<PingerEx> ReachPinger(CORBA_ORB& orb, const Nimbra500::SWCharString& ior,
                               std::uint32_t timeout = 0);

// Another reference to `pinger`, whose calls are bounded by `timeout` milliseconds instead. Asks
// nobody.
OBObjVar<PingerEx> WithTimeout(CORBA_ORB& orb, PingerEx* pinger, std::uint32_t timeout);

// How long each question of a keep-alive ping may wait.
inline constexpr std::uint32_t kPingTimeoutMs = 20000;

// The keep-alive's ping of sessions at one server's pinger, for the central servers and the job
// servers alike: a probe first where the server is marked silent, then the narrow (a round trip,
// which finds a dead server) and the one-way ping. Each wait gets a probe's or kPingTimeoutMs, or
// what is left of the caller's RecoveryDeadline where that is less, and nothing more is asked once
// that has passed. The waits are made away from the caller's locks. One object serves one ping.
// The pings of the servers over the keep-alive runs that it takes to send them all. A run in a
// caller's call has one bound over every ping: a ping whose turn comes once that has passed has
// not gone, and is owed, by the handler that was to send it. The next run asks only the handlers
// that owe, and none of their pings that went already goes again. A new interval starts afresh.
class KeepAliveRound {
 public:
  KeepAliveRound() = default;
  KeepAliveRound(const KeepAliveRound&) = delete;
  KeepAliveRound& operator=(const KeepAliveRound&) = delete;

  // A new interval: nothing has gone, and nothing is owed.
  void Begin() VEK_EXCLUDES(m_mutex);

  // Whether the last run left a ping owed. Takes no lock.
  bool IsOwed() const { return m_isOwed.load(std::memory_order_relaxed); }

  // True once for a run that left pings owed: the caller then makes the next run.
  bool TakeOwed() VEK_EXCLUDES(m_mutex);

  // For its length, the calling thread's keep-alive pings belong to the round: one run.
  class Run {
   public:
    explicit Run(KeepAliveRound& round);
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

   private:
    KeepAliveRound* m_outer;
  };

  // The round of the calling thread's run; null outside one.
  static KeepAliveRound* Current();

  // Whether `handler` is to ping its servers in this run. Its pings follow the answer.
  bool Asks(const void* handler) VEK_EXCLUDES(m_mutex);

  // Of the pings that follow `Asks`, to the pinger `ior`.
  bool HasGone(const Nimbra500::SWCharString& ior) const VEK_EXCLUDES(m_mutex);
  void NoteGone(const Nimbra500::SWCharString& ior) VEK_EXCLUDES(m_mutex);
  void NoteOwed() VEK_EXCLUDES(m_mutex);

 private:
  void EndRun() VEK_EXCLUDES(m_mutex);

  mutable Nimbra500::Mutex m_mutex;  // Held across no call.
  std::set<Nimbra500::SWCharString> m_gone VEK_GUARDED_BY(m_mutex);
  std::set<const void*> m_owing VEK_GUARDED_BY(m_mutex);  // In the run under way.
  std::set<const void*> m_asked VEK_GUARDED_BY(m_mutex);  // In a make-up run: who owed before.
  bool m_isMakeUp VEK_GUARDED_BY(m_mutex) = false;
  const void* m_handler VEK_GUARDED_BY(m_mutex) = nullptr;
  std::atomic<bool> m_isOwed = false;
};

class KeepAlivePing {
 public:
  // Whether the ping was sent: false when the deadline passed first, or the object is no pinger.
  // `beforeSending` runs just before it leaves. Failures pass through. Within a KeepAliveRound's
  // run, a ping that went in an earlier run of the round counts as sent, and one that the deadline
  // kept back, or cut so short that its time-out shows nothing, is owed.
  bool Send(CORBA_ORB& orb, const Nimbra500::SWCharString& ior, const SeqSessionIds& ids,
            bool isMarked, const std::function<void()>& beforeSending = {});

  // After a failure that let its time pass: whether that wait had a probe's time at least, and so
  // shows that the server is silent. One that the deadline cut shorter shows nothing.
  bool ShowsSilence() const { return m_wait >= kProbeTimeoutMs; }

 private:
  enum Outcome { kSent, kNoPinger, kKeptBack };

  Outcome Make(CORBA_ORB& orb, const Nimbra500::SWCharString& ior, const SeqSessionIds& ids,
               bool isMarked, const std::function<void()>& beforeSending);
  bool TakeWait(std::uint32_t cap);

  std::uint32_t m_wait = 0;  // The latest wait's time-out.
};

struct FactoryOutcome {
  enum Kind {
    kDone,
    kSkipped,  // There is no service manager, so nothing was tried.
    kRefused,  // The factory raised connection_failure.
    kFailed,   // A system exception, or an object that is no factory.
    // Not asked, or cut shorter than a probe's wait, because the caller's recovery had no more
    // time: it shows nothing of the server.
    kOutOfTime,
  };

  Kind kind = kDone;
  Nimbra500::SWCharString reason = {};
  const char* exceptionName = "";
  bool isTimeOut = false;  // A failure because the time-out passed.
};

using FactoryWork = std::function<void(ImplServ_QUVAFactory& factory, CORBA_ORB& orb)>;

// Runs `work` on the factory `ior`, whose calls may take `timeout` milliseconds each, or what is
// left of the caller's RecoveryDeadline where that is less; 0 keeps the process's own limit. A
// request that lets a wait of at least kProbeTimeoutMs pass is kFailed, a time-out, even where that
// wait was cut.
// Exceptions other than those above pass through. The narrow is made away from the caller's locks;
// `work` puts its own requests in a RemoteWait, and keeps what it writes out of it.
FactoryOutcome CallFactory(const Nimbra500::SWCharString& ior, std::uint32_t timeout,
                           const FactoryWork& work);

// For the length of a scope, whether a CallFactory of the calling thread ended kOutOfTime: for the
// callers of an operation that a host may override, and that returns nothing.
class OutOfTimeWatch {
 public:
  OutOfTimeWatch();
  ~OutOfTimeWatch();
  OutOfTimeWatch(const OutOfTimeWatch&) = delete;
  OutOfTimeWatch& operator=(const OutOfTimeWatch&) = delete;

  bool HasRunOut() const;

 private:
  bool m_outer;
};

}  // namespace Veklibhelper500
