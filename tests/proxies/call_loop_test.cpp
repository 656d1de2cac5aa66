// The loop's decisions, against stubs in this process that fail on cue.

#include <atomic>
#include <deque>
#include <future>

#include "fixture.h"
#include "idl/vek_cc__proxy.h"
#include "idl/vek_i_proxy.h"
#include "platform/base/resources.h"
#include "support/captured_log.h"
#include "support/manual_clock.h"
#include "support/wait.h"
#include "vekframework/core/recovery.h"

namespace proxies_test {
namespace {

using namespace Nimbra500;
using namespace testing;
using namespace VEKSERVICES_NAMESPACE;

using Step = std::function<void()>;

// Answers a key with itself and the number of the attempt, and then takes that attempt's step.
class LocalSession : public VEK_VEKs_SessionBatchEx {
 public:
  // Both references belong to the fixture, so the count goes on when a failover replaces the stub.
  LocalSession(const std::deque<Step>& steps, std::size_t& attempts)
      : m_steps(steps), m_attempts(attempts) {}

  VEK_VEKs_STATUS GetSecondaryCredential(const CORBA_WChar* key, CORBA_WChar*& text) override {
    const std::size_t attempt = m_attempts++;
    // Written before the step runs, so a failing attempt also leaves a string behind, which must
    // not reach the caller. Attempts count from 1: the first answers "try1" with status 101.
    text = CORBA_wstring_dup((SWCharString(key) << m_attempts).c_str());
    if (attempt < m_steps.size()) m_steps[attempt]();
    return 100 + m_attempts;
  }

 private:
  const std::deque<Step>& m_steps;
  std::size_t& m_attempts;
};

// Breaks at every call, and counts them.
class BrokenSession : public VEK_VEKs_SessionBatchEx {
 public:
  explicit BrokenSession(std::atomic<int>& calls) : m_calls(calls) {}

  VEK_VEKs_STATUS GetSecondaryCredential(const CORBA_WChar*, CORBA_WChar*&) override {
    ++m_calls;
    throw CORBA_COMM_FAILURE("line cut");
  }

 private:
  std::atomic<int>& m_calls;
};

VEK_vek_abuse Refusal() {
  VEK_vek_abuse refusal;
  refusal.errCode = 42;
  refusal.details = u"not today";
  return refusal;
}

void Break() { throw CORBA_COMM_FAILURE("line cut"); }
void Refuse() { throw Refusal(); }

// Lets any other exception through and throws if the call succeeds, so a test cannot go on with a
// failure that never came.
Failure FailureOf(const Step& call) {
  try {
    call();
  } catch (const Failure& failure) {
    return failure;
  }
  throw std::logic_error("the call succeeded");
}

template <class Parameters>
void ExpectFailure(const Failure& failure, int code, std::uint32_t resId, std::u16string_view text,
                   const Parameters& parameters) {
  EXPECT_EQ(failure.errCode(), code);
  EXPECT_EQ(failure.getResId(), resId);
  EXPECT_TRUE(failure.details().view().starts_with(text)) << PrintToString(failure.details());
  EXPECT_THAT(failure.getSubstParam(), parameters);
}

// The reason that users are given for `caught`.
SWCharString ReasonOf(const CORBA_Exception& caught) {
  // Takes it from a Failure built here, so the tests need not repeat the wording.
  return Failure(Failure::IRRECOVERABLE, nullptr, 0, caught).getSubstParam()[0];
}

// Runs a proxy against a service whose stub is made in this process. A test sets how m_script
// judges errors and what m_steps does at each attempt, calls, and then reads the failure, the
// attempts and the failover ticket, which goes up when the service is re-validated.
class CallLoop : public ProxyFixture {
 protected:
  void SetUp() override {
    m_script.localStub = [this] { return new LocalSession(m_steps, m_attempts); };
    Bind();
  }

  // Has to be called again after the manager was replaced; until then the proxy keeps the old
  // service.
  void Bind() { m_proxy.m_managedSvc = GetService(); }
  ManagedService& Service() { return *m_proxy.m_managedSvc; }

  SWCharString Call() {
    CORBA_WString_var text;
    const VEK_VEKs_STATUS status = m_proxy.GetSecondaryCredential(u"try", text.out());
    EXPECT_EQ(status, 100 + m_attempts);
    return text.in();
  }

  Failure FailedCall() {
    return FailureOf([&] { Call(); });
  }

  // As if another caller had met the same failure a moment earlier.
  Step BreakAfterAnotherCaller() {
    return [this] {
      // Raises the ticket while the call is still out, so the loop finds a newer one than it
      // started with.
      Service().reValidate();
      Break();
    };
  }

  std::deque<Step> m_steps;
  std::size_t m_attempts = 0;
  SessionProxy m_proxy;
  CapturedLog m_log;
};

TEST_F(CallLoop, RetriesWhatTheHelperCallsRecoverable) {
  m_script.retriesRefusals = true;
  // Three failures, each followed by a re-validation, so the fourth attempt answers and the ticket
  // is 3.
  m_steps = {Break, Refuse, Break};
  EXPECT_EQ(Call(), u"try4");
  EXPECT_EQ(Service().getFailoverTicket(), 3);
  EXPECT_THAT(m_log.Traces(), IsSupersetOf({"recoverable system exception:line cut",
                                            "recoverable VEK_vek_abuse exception:not today"}));
  EXPECT_THAT(m_log.Assertions(), IsEmpty());
}

TEST_F(CallLoop, LeavesTheFifthAttemptAndTheOutParametersToTheCaller) {
  m_steps = {Break, Break, Break, Break};
  // An array on the stack: a loop that freed or replaced the out pointer on failure would crash or
  // fail the check below.
  CORBA_WChar before[] = u"not on the heap";
  CORBA_WChar* text = before;
  ExpectFailure(FailureOf([&] { m_proxy.GetSecondaryCredential(u"try", text); }), 15, 61310,
                u"Manually retry needed", ElementsAre(u"Session"));
  EXPECT_EQ(text, before);
  // The fourth failure too was followed by a re-validation, so the caller's own retry starts on a
  // fresh stub as attempt 5.
  EXPECT_EQ(Service().getFailoverTicket(), 4);

  m_proxy.GetSecondaryCredential(u"try", text);
  EXPECT_EQ(CORBA_WString_var(text).view(), u"try5");
}

TEST_F(CallLoop, StopsAtWhatTheHelperCallsIrrecoverable) {
  // Heads both failures; the first parameter tells the system exception from the refusal.
  constexpr char16_t kText[] = u"CORBA system exception that is irrecovrable";
  m_script.retriesSystemExceptions = false;
  m_steps = {Break, Refuse};

  ExpectFailure(FailedCall(), 17, 61312, kText,
                ElementsAre(ReasonOf(CORBA_COMM_FAILURE("line cut")), u"Session"));
  const Failure refused = FailedCall();
  ExpectFailure(refused, 17, 61312, kText, ElementsAre(ReasonOf(Refusal()), u"Session"));
  EXPECT_EQ(refused.vekErrCode(), 42);

  EXPECT_EQ(Service().getFailoverTicket(), 0);
  EXPECT_THAT(m_log.Traces(), IsSupersetOf({"Irrecovrable system exception:line cut",
                                            "Irrecovrable VEK_vek_abuse exception:not today"}));
}

TEST_F(CallLoop, PassesOnWhatTheHelperCannotJudge) {
  m_manager.emplace();
  m_script.judgesRefusals = false;
  Bind();
  m_steps = {Refuse, [] { throw std::range_error("odd"); }};
  // The exceptions arrive as thrown, not wrapped in a Failure.
  EXPECT_THROW(Call(), VEK_vek_abuse);
  EXPECT_THROW(Call(), std::range_error);
  EXPECT_EQ(Service().getFailoverTicket(), 0);
}

TEST_F(CallLoop, AFirstFailureThatAnotherCallerHasMendedIsNotRetried) {
  // The failure is handed to the caller as 15 after one attempt, and the ticket stays at the 1
  // that the other caller's re-validation gave.
  m_steps = {BreakAfterAnotherCaller()};
  EXPECT_EQ(FailedCall().errCode(), 15);
  EXPECT_EQ(m_attempts, 1u);
  EXPECT_EQ(Service().getFailoverTicket(), 1);
}

TEST_F(CallLoop, ALaterFailureThatAnotherCallerHasMendedIsRetriedUncounted) {
  // Five failures, of which the second and third find a newer ticket and do not count. The three
  // others stay below the four at which the loop gives up, so the sixth attempt answers. Own and
  // foreign re-validations add up to a ticket of 3 + 2 = 5.
  m_steps = {Break, BreakAfterAnotherCaller(), BreakAfterAnotherCaller(), Break, Break};
  EXPECT_EQ(Call(), u"try6");
  EXPECT_EQ(Service().getFailoverTicket(), 5);
}

TEST_F(CallLoop, KeepsTheStubThatTheServiceDropsDuringACall) {
  m_steps = {[&] {
    const CORBA_Object_var stub = OBShare(Service().getStub());
    Service().invalidate();
    // One reference is the test's, the other the loop's; without the latter the stub could be
    // freed while its method still runs.
    EXPECT_EQ(stub->_OB_getRef(), 2);
  }};
  EXPECT_EQ(Call(), u"try1");
}

TEST_F(CallLoop, RevalidatesFirstUnlessTheServiceIsOkOrDead) {
  const Failure cause(Failure::NO_SERVER, u"gone", 0);
  // Each of the three states costs one re-validation before the call and no failed attempt, which
  // makes the ticket 3. A dead service is not revived: the call fails before it reaches a stub, so
  // the attempts stay at 3.
  Service().invalidate();
  EXPECT_EQ(Call(), u"try1");
  Service().markFailedState();
  EXPECT_EQ(Call(), u"try2");
  Service().suspend(cause);
  EXPECT_EQ(Call(), u"try3");
  EXPECT_EQ(Service().getFailoverTicket(), 3);

  Service().kill(cause);
  ExpectFailure(FailedCall(), 16, 61311,
                u"Failed to do the reconnection as service as marked as dead",
                ElementsAre(u"", u"Session"));
  EXPECT_EQ(m_attempts, 3u);
}

// A caller that comes while another's re-validation is under way finds the service without a
// stub, and waits for the outcome: when that fails, it shares the failure and makes no other. Not
// when the other failed once its time had run out, while this one has time left.
TEST_F(CallLoop, ACallerWhoComesDuringAFailedRevalidationSharesItsFailureUnlessItHasMoreTime) {
  test_support::ManualClock clock;
  for (const bool runsOutOfTime : {false, true}) {
    SCOPED_TRACE(runsOutOfTime ? "out of time" : "in time");
    std::promise<void> isRevalidating, mayFail;
    std::atomic<int> stubsAsked = 0;
    // The first request for a stub stalls until the test lets it fail; later ones succeed.
    m_script.localStub = [&]() -> CORBA_Object* {
      if (++stubsAsked == 1) {
        isRevalidating.set_value();
        mayFail.get_future().wait();
        Refuse();
      }
      return new LocalSession(m_steps, m_attempts);
    };
    m_attempts = 0;
    // The stub bound earlier breaks at attempt 1, which sends the first caller into the
    // re-validation.
    m_steps = {Break};
    auto first = std::async(std::launch::async, [&] {
      const Veklibhelper500::RecoveryDeadline deadline(STimeSpan(50000));
      return FailedCall().errCode();
    });
    isRevalidating.get_future().wait();

    std::atomic<int> waiter = 0;
    auto second = std::async(std::launch::async, [&] {
      waiter = test_support::ThreadId();
      SessionProxy proxy;
      proxy.m_managedSvc = m_proxy.m_managedSvc;
      CORBA_WString_var text;
      try {
        proxy.GetSecondaryCredential(u"try", text.out());
      } catch (const Failure& failure) {
        return SWCharString() << static_cast<std::int32_t>(failure.errCode());
      }
      return SWCharString(text.in());
    });
    ASSERT_TRUE(test_support::WaitUntil([&] { return waiter != 0; }));
    // The second caller must be waiting before the failure is let go, or it could start a
    // re-validation of its own and share nothing.
    EXPECT_TRUE(test_support::WaitUntilBlocked(waiter));
    // One past the 50000 ms that the first caller has.
    if (runsOutOfTime) clock.Advance(50001);
    mayFail.set_value();

    EXPECT_EQ(first.get(), 16);
    // If the first ran out of time, the second has a new stub made and answers as attempt 2;
    // otherwise it gets the same 16.
    EXPECT_EQ(second.get(), runsOutOfTime ? u"try2" : u"16");
    EXPECT_EQ(stubsAsked, runsOutOfTime ? 2 : 1);
    // The stub factory refers to this round's promises, so it is replaced and the service bound
    // anew.
    SetUp();
  }
}

TEST_F(CallLoop, ReportsAFailedRevalidationAndRemembersItsText) {
  const Failure noServer(Failure::NO_SERVER, u"gone", 61307, u"kind", u"somewhere");
  const struct {
    Step fault;
    const char16_t* text;
    SWCharString lastError;
  } cases[] = {
      {Refuse, u"Failed to reconnect to another server because of corba system exception",
       ReasonOf(Refusal())},
      {[] { throw 7; }, u"Failed to reconnect to another server bacause of unknown exception",
       ResourceText(50213)},
      {[&] { throw noServer; },
       u"Failed to reconnect to another server bacause of vekframework exception",
       noServer.toString()},
  };
  for (const auto& each : cases) {
    m_script.localStub = [&]() -> CORBA_Object* {
      each.fault();
      return nullptr;
    };
    // Forces a re-validation, also out of the dead state in which the round before left the
    // service.
    Service().invalidate();
    ExpectFailure(FailedCall(), 16, 61311, each.text, ElementsAre(each.lastError, u"Session"));

    Service().kill(noServer);
    // No reconnection is tried now; the reason comes from the last one that failed, not from the
    // cause given to kill.
    EXPECT_THAT(FailedCall().getSubstParam(), ElementsAre(each.lastError, u"Session"));
  }
  EXPECT_EQ(m_log.Count(CapturedLog::Kind::kAssertion, "unknown exception caught"), 1u);
}

// A host that holds the session's read side is refused the write side that a recovery needs, as
// the lock refuses every upgrade: the call fails, and leaves the service and its spec as they
// were, however many such callers come at once.
TEST_F(CallLoop, ACallerThatHoldsTheSessionsReadSideFailsAndWritesNothing) {
  std::atomic<int> calls = 0;
  std::atomic<int> stubsMade = 0;
  m_script.localStub = [&]() -> CORBA_Object* {
    ++stubsMade;
    return new BrokenSession(calls);
  };
  // Puts in the BrokenSession before anything is recorded; this is the one stub counted at the
  // end.
  Service().reValidate();
  const std::int32_t ticket = Service().getFailoverTicket();
  const SWCharString spec = Service().getSvr()->toString();
  const CORBA_Object* const stub = Service().getStub();

  const auto callHoldingTheReadSide = [&] {
    // Held on the calling thread throughout the call, so the recovery's request for the write side
    // is an upgrade.
    Veklibhelper500::MRWLockHelper<ManagedService> guard(&Service());
    EXPECT_TRUE(guard.lock());
    SessionProxy proxy;
    proxy.m_managedSvc = m_proxy.m_managedSvc;
    return FailureOf([&] {
      CORBA_WString_var text;
      proxy.GetSecondaryCredential(u"try", text.out());
    });
  };
  auto other = std::async(std::launch::async, callHoldingTheReadSide);
  constexpr char16_t kReason[] = u"the caller holds the read side of the session's lock";
  for (const Failure& failure : {callHoldingTheReadSide(), other.get()}) {
    ExpectFailure(failure, 16, 61311, kReason, ElementsAre(kReason, u"Session"));
  }
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(stubsMade, 1);
  EXPECT_EQ(Service().getFailoverTicket(), ticket);
  EXPECT_EQ(Service().getState(), ManagedService::OK);
  EXPECT_EQ(Service().getSvr()->toString(), spec);
  EXPECT_EQ(Service().getStub(), stub);
}

TEST_F(CallLoop, MakesNoCallInAnExpiredSession) {
  Veklibhelper500::ServiceMgrFactory::getServiceMgr()->expireSessions(m_logon.uri);
  EXPECT_EQ(FailedCall().errCode(), 1);
  EXPECT_EQ(m_attempts, 0u);
  EXPECT_TRUE(m_log.Traced("session invalide: "));
}

TEST_F(CallLoop, MakesNoCallWithoutAServiceOrWithAStubOfAnotherClass) {
  constexpr char16_t kText[] = u"The returned service object is null";
  VEK_VEKs_BatchProxy batch;
  // Both cases here give the same code and text. The assertion tells them apart: first no service
  // is set, then the service's stub is no VEK_VEKs_Batch.
  ExpectFailure(FailureOf([&] { batch.free(); }), 12, 61302, kText, _);
  EXPECT_TRUE(m_log.Asserted("m_pointer != NULL"));

  batch.m_managedSvc = m_proxy.m_managedSvc;
  ExpectFailure(FailureOf([&] { batch.free(); }), 12, 61302, kText,
                ElementsAre(u"Session", m_first->WideName()));
  EXPECT_TRUE(m_log.Asserted("stub != NULL"));
}

// Each class reaches a stub of its own base class, which is unbound here and so fails.
class ProxyClasses : public CallLoop {
 protected:
  template <class Stub, class Proxy>
  void ExpectCallToReach(std::string_view source, void (*call)(Proxy&)) {
    SCOPED_TRACE(Stub::_OB_id);
    m_script.retriesSystemExceptions = false;
    // The factory has to be set before reValidate, which asks it for the stub, and the log cleared
    // after, so that record 0 comes from the call.
    m_script.localStub = [] { return new Stub; };
    Service().reValidate();
    m_log.Clear();

    Proxy proxy;
    proxy.m_managedSvc = m_proxy.m_managedSvc;
    // 17 shows that a stub was reached and failed; one of the wrong class would give 12.
    EXPECT_EQ(FailureOf([&] { call(proxy); }).errCode(), 17);
    EXPECT_EQ(m_log.Records(CapturedLog::Kind::kTrace).at(0).source, source);
  }

  template <class Stub, class Proxy>
  void ExpectFreeToReach(std::string_view source) {
    ExpectCallToReach<Stub, Proxy>(source, [](Proxy& proxy) { proxy.free(); });
  }
};

TEST_F(ProxyClasses, OverrideInheritedOperationsAndReportUnderTheirFile) {
  ExpectFreeToReach<VEK_VEKi_InfoCollectionListener, VEK_VEKi_InfoCollectionListenerProxy>(
      "vek_i_proxy");
  ExpectFreeToReach<VEK_VEKi_InfoStoreEx4, VEK_VEKi_InfoStoreEx4Proxy>("vek_i_proxy");
  ExpectFreeToReach<VEK_VEKi_InfoObjectWireIteratorEx3, VEK_VEKi_InfoObjectWireIteratorEx3Proxy>(
      "vek_i_proxy");
  ExpectFreeToReach<VEK_VEKs_LogonEx4, VEK_VEKs_LogonEx4Proxy>("vek_s_proxy");
  ExpectFreeToReach<VEK_VEKs_SessionBatchEx, VEK_VEKs_SessionBatchExProxy>("vek_s_proxy");
  ExpectFreeToReach<VEK_VEKs_Batch, VEK_VEKs_BatchProxy>("vek_s_proxy");
  ExpectCallToReach<VEK_VEKcc_ConfChannel, VEK_VEKcc_ConfChannelProxy>(
      "vek_cc__proxy", [](VEK_VEKcc_ConfChannelProxy& proxy) {
        VEK_SeqOctet_var key, party;
        CORBA_LongLong id = 0;
        proxy.Create({}, {}, {}, key.out(), party.out(), id);
      });
}

}  // namespace
}  // namespace proxies_test
