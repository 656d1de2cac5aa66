/*
 * Calls a Store in a child process, or a servant in this one, and checks what the caller sees:
 * results, exceptions with their completion status, timeouts, and how long servants and
 * connections last. Command sends words that the servant acts on; "block" holds a call in the
 * server until "release", and "blocked" reports how many are held. Tests of concurrent calls
 * therefore start their blocked calls first, wait until the server reports them, and only then
 * make the call under test.
 */
#include <future>

#include "helpers.h"
#include "store_servant.h"
#include "support/loopback.h"

namespace {

using test_support::WaitUntil;

// A stub for a class that the Store servant does not implement. Its run has the same operation
// name as the one in Store but lists no exceptions, so a Refused cannot reach the caller as such.
class Stranger : public virtual CORBA_Object {
 public:
  static constexpr char _OB_id[] = "IDL:Stranger:1.0";
  void* _OB_narrowHelp(const char* id) const override {
    return OBNarrowHelp<CORBA_Object>(this, id);
  }
  void unheard() { OBCall<&Stranger::unheard>(*this, "unheard"); }
  void run(const char* command) { OBCall<&Stranger::run>(*this, "run", command); }
};

TEST(Call, CarriesMessagesOfManyFragments) {
  Server server;
  Rows rows;
  for (int i = 0; i < 20000; ++i) {
    Row& row = rows.append({std::u16string(i % 7, u'\u4E2D').c_str(), {}});
    row.value <<= i * 0.5;
  }
  // One name of 3 << 20 units, about six million octets, makes a single string span fragments as
  // well.
  rows[1].name = std::u16string(3 << 20, u'x').c_str();

  CORBA_Long count = 0;
  const OBSeqVar<Rows> echoed = server.store->echo(rows, count);
  EXPECT_EQ(count, 20000);
  // EXPECT_TRUE keeps a failure from printing megabytes of digits.
  EXPECT_TRUE(Written(*echoed) == Written(rows));
  // The first octet is not valid UTF-8, so this shows that narrow text is carried without
  // conversion.
  EXPECT_EQ(Command(server.store, "\xff\xc3\xa9"), "\xff\xc3\xa9");

  server.store->post(4);
  // post returns without waiting for a reply, so its effect has to be polled for.
  EXPECT_TRUE(WaitUntil([&] { return Command(server.store, "posted") == "4"; }));
}

TEST(Call, FailuresReachTheCallerAndTheServerGoesOn) {
  Server server;
  Store* store = server.store;

  const auto refused = Caught<Refused>([&] { store->run("refuse"); });
  EXPECT_EQ(refused.code, 2.5);
  EXPECT_EQ(refused.why.view(), u"no \U0001F600");

  const auto forbidden = Caught<CORBA_NO_PERMISSION>([&] { store->run("forbid"); });
  EXPECT_EQ(forbidden.minor(), 77u);
  EXPECT_EQ(forbidden.completed(), CORBA_COMPLETED_MAYBE);
  EXPECT_STRNE(forbidden.reason(), "");

  // The status tells the two apart: here the command had already run when the error arose, while
  // the null argument below stops the call before it is sent.
  EXPECT_EQ(Caught<CORBA_BAD_PARAM>([&] { store->run("nil"); }).completed(), CORBA_COMPLETED_YES);
  EXPECT_EQ(Caught<CORBA_BAD_PARAM>([&] { store->run(nullptr); }).completed(), CORBA_COMPLETED_NO);
  EXPECT_THROW(store->run("undeclared"), CORBA_UNKNOWN);
  EXPECT_THROW(store->run("foreign"), CORBA_UNKNOWN);

  // An unchecked narrow does not ask the server, so it yields a stub that the object cannot fully
  // serve.
  const OBObjVar<Stranger> stranger = OBUncheckedNarrow<Stranger>(store);
  EXPECT_THROW(stranger->unheard(), CORBA_BAD_OPERATION);
  const auto unexpected = Caught<CORBA_UNKNOWN>([&] { stranger->run("refuse"); });
  EXPECT_EQ(unexpected.minor(), 0u);
  EXPECT_EQ(unexpected.completed(), CORBA_COMPLETED_NO);

  EXPECT_EQ(Command(store, "still here"), "still here");
  // A Store that was made directly refers to no object.
  EXPECT_THROW(Store().run(""), CORBA_NO_IMPLEMENT);
}

TEST(Call, SaysWhetherADeadServerMayHaveRunIt) {
  Server server;
  // This opens the connection, so that the next call fails on one that was working.
  EXPECT_EQ(Command(server.store, "warm"), "warm");
  EXPECT_EQ(Caught<CORBA_COMM_FAILURE>([&] { server.store->run("die"); }).completed(),
            CORBA_COMPLETED_MAYBE);
  // Once the process has ended, the next call cannot even connect, and so it is certain that it
  // did not run.
  ASSERT_TRUE(server.process.Wait());
  EXPECT_EQ(Caught<CORBA_TRANSIENT>([&] { server.store->run("x"); }).completed(),
            CORBA_COMPLETED_NO);
}

TEST(Narrow, AsksTheRemoteObjectUnlessItHasTheClass) {
  Server server;
  const CORBA_Object_var plain =
      CORBA_ORB_var(CORBA_ORB_init())->string_to_object(server.reference.c_str());
  EXPECT_EQ(Command(OBObjVar<Store>(Store::_narrow(plain)), "a"), "a");
  EXPECT_EQ(OBNarrow<Stranger>(plain), nullptr);
  EXPECT_FALSE(plain->_non_existent());

  server.process.Kill();
  // With the server dead the class cannot be checked, and that is an exception, not a nil result.
  EXPECT_THROW(Store::_narrow(plain), CORBA_SystemException);
  EXPECT_THROW(plain->_non_existent(), CORBA_SystemException);
  // This reference already is a Store, so narrowing returns the same object and needs no call to
  // the dead server.
  EXPECT_EQ(OBObjVar<Store>(Store::_narrow(server.store)).in(), server.store.in());
  Store unbound;
  EXPECT_EQ(OBNarrow<Stranger>(&unbound), nullptr);
}

TEST(Timeout, PassesToNarrowedReferencesAndSparesTheOriginal) {
  Server server;
  // The override yields a new reference and leaves server.store without a limit, which lets the
  // patient call outlast the limited one.
  const CORBA_Object_var limited =
      server.store->_set_policy_overrides(Policy(OB_TIMEOUT_POLICY, 50), CORBA_ADD_OVERRIDE);
  auto patient = std::async([&] { return Command(server.store, "block"); });
  EXPECT_TRUE(WaitUntil([&] { return Command(server.store, "blocked") == "1"; }));

  EXPECT_THROW(OBObjVar<Store>(OBUncheckedNarrow<Store>(limited))->run("block"), CORBA_NO_RESPONSE);
  Command(server.store, "release");
  EXPECT_EQ(patient.get(), "block");

  // A frozen server keeps its connections but does not answer, so the check made by _narrow runs
  // into the limit too.
  server.process.Freeze();
  EXPECT_THROW(Store::_narrow(limited), CORBA_NO_RESPONSE);
}

TEST(Timeout, OfTheProcessHoldsUnlessAReferenceHasItsOwn) {
  Server server;
  const CORBA_Object_var unlimited =
      server.store->_set_policy_overrides(Policy(OB_TIMEOUT_POLICY, 0), CORBA_ADD_OVERRIDE);
  // The control calls below also go through this reference, because calls on server.store now fall
  // under the limit of the process.
  const OBObjVar<Store> store = OBUncheckedNarrow<Store>(unlimited);
  CORBA_PolicyManager::_OB_instance().set_policy_overrides(Policy(OB_TIMEOUT_POLICY, 50));

  auto patient = std::async([&] { return Command(store, "block"); });
  EXPECT_TRUE(WaitUntil([&] { return Command(store, "blocked") == "1"; }));
  EXPECT_THROW(server.store->run("block"), CORBA_NO_RESPONSE);
  Command(store, "release");
  EXPECT_EQ(patient.get(), "block");
}

TEST(Timeout, OfOneCallSparesTheOthers) {
  Server server;
  const CORBA_Object_var limited =
      server.store->_set_policy_overrides(Policy(OB_TIMEOUT_POLICY, 50), CORBA_ADD_OVERRIDE);
  std::future<std::string> patient[3];
  for (auto& each : patient) each = std::async([&] { return Command(server.store, "block"); });
  // The three calls must be waiting in the server before the limited one expires, or the test
  // would not show that their replies survive it.
  EXPECT_TRUE(WaitUntil([&] { return Command(server.store, "blocked") == "3"; }));

  EXPECT_THROW(OBObjVar<Store>(OBUncheckedNarrow<Store>(limited))->run("block"), CORBA_NO_RESPONSE);
  Command(server.store, "release");
  for (auto& each : patient) EXPECT_EQ(each.get(), "block");
}

TEST(Servant, LivesWhileItIsHeldOrConnectedOrCalled) {
  Server server;
  const OBObjVar<Store> unheld = server.store->open(false);
  EXPECT_TRUE(WaitUntil([&] { return unheld->_non_existent(); }));

  const OBObjVar<Store> kept = server.store->open(true);
  // The call that disconnects the servant still gets its reply; the next one is refused.
  EXPECT_EQ(Command(kept, "disconnect"), "disconnect");
  EXPECT_THROW(kept->run("x"), CORBA_OBJECT_NOT_EXIST);
  // Both opened servants are gone by then, which leaves the one that the server published.
  EXPECT_TRUE(WaitUntil([&] { return Command(server.store, "alive") == "1"; }));
}

TEST(Servant, DisconnectedDuringACallRefusesTheNextAtOnce) {
  Server server;
  const OBObjVar<Store> kept = server.store->open(true);
  auto patient = std::async([&] { return Command(kept, "block"); });
  EXPECT_TRUE(WaitUntil([&] { return Command(kept, "blocked") == "1"; }));
  EXPECT_EQ(Command(kept, "disconnect"), "disconnect");

  // The blocked call still holds the servant; a new one must not wait for it to end.
  const CORBA_Object_var limited =
      kept->_set_policy_overrides(Policy(OB_TIMEOUT_POLICY, 5000), CORBA_ADD_OVERRIDE);
  // The limit turns a wrongful wait into CORBA_NO_RESPONSE, so the test fails where it would
  // otherwise hang.
  EXPECT_THROW(OBObjVar<Store>(OBUncheckedNarrow<Store>(limited))->run("x"),
               CORBA_OBJECT_NOT_EXIST);
  // Nothing releases the blocked call, so killing the server is what ends it.
  server.process.Kill();
  EXPECT_ANY_THROW(patient.get());
}

TEST(Servant, IsCalledBackAndKnowsItsOwnReference) {
  // The server calls back into this process, which therefore has to listen as well.
  OBProperties::instance()->setProperty("ooc.boa.host", "127.0.0.1");
  Server server;
  const OBObjVar<StoreServant> mine = new StoreServant;
  CORBA_String_var answer;
  EXPECT_FALSE(server.store->visit(mine, answer.out()));
  EXPECT_EQ(answer.view(), "hello");
  // The result says whether the reference passed is the server's own object.
  EXPECT_TRUE(server.store->visit(server.store, answer.out()));
  EXPECT_FALSE(server.store->visit(nullptr, answer.out()));
  EXPECT_EQ(answer.view(), "nobody");

  // A stub of a class that the servant lacks calls it within the process.
  const OBObjVar<Stranger> stranger = OBUncheckedNarrow<Stranger>(mine);
  EXPECT_THROW(stranger->run("forbid"), CORBA_NO_PERMISSION);
  // A stub that copies the servant's reference reaches it too, and exceptions keep their type and
  // their fields.
  Store stub;
  stub._OB_copyFrom(mine);
  EXPECT_EQ(Command(&stub, "near"), "near");
  EXPECT_EQ(Caught<Refused>([&] { stub.run("refuse"); }).code, 2.5);
}

TEST(Servant, MayBeReleasedWhileCallsArrive) {
  class Shared : public StoreServant, public Nimbra500::CRefCount {
   public:
    Shared() { _OB_shareCount(*this); }
  };
  OBProperties::instance()->setProperty("ooc.boa.host", "127.0.0.1");
  Server server;

  for (int round = 0; round < 30; ++round) {
    auto servant = Nimbra500::MakeRef<Shared>();
    Store stub;
    stub._OB_copyFrom(servant.Get());
    std::atomic<int> calls{0};
    auto caller = std::async([&] {
      for (CORBA_String_var answer;; ++calls) server.store->visit(&stub, answer.out());
    });
    // At least one call has finished by now, so the release falls among calls that keep coming.
    EXPECT_TRUE(WaitUntil([&] { return calls > 0; }));
    // The stub does not keep the servant alive: dropping this pointer is enough to make the calls
    // fail.
    servant = nullptr;
    EXPECT_THROW(caller.get(), CORBA_OBJECT_NOT_EXIST);
  }
  // A call that is still running may hold the last servant a little longer.
  EXPECT_TRUE(WaitUntil([] { return StoreServant::alive == 0; }));
}

TEST(Call, ManyThreadsShareASmallPool) {
  const CORBA_ORB_var orb = CORBA_ORB_init();
  CORBA_PolicyManager::_OB_instance().set_policy_overrides(Policy(OB_CONNECTIONPOOL_POLICY, 2));
  Server server;
  // Server makes its reference without a call, so no connection to it has been counted yet.
  const int socketsBefore = test_support::CountOpenSockets();
  std::vector<std::future<void>> callers;
  for (char mark = 'a'; mark < 'g'; ++mark) {
    // Six threads, a to f, each send text of their own letter, so a reply handed to the wrong
    // caller would show. The length grows by 400 up to 39600.
    callers.push_back(std::async([&, mark] {
      Command(server.store, "block");
      for (int i = 0; i < 100; ++i) {
        const std::string text(i * 400, mark);
        ASSERT_TRUE(Command(server.store, text.c_str()) == text);
      }
    }));
  }
  EXPECT_TRUE(WaitUntil([&] { return Command(server.store, "blocked") == "6"; }));
  // All six calls are in progress at this point, yet only two connections carry them.
  EXPECT_EQ(test_support::CountOpenSockets() - socketsBefore, 2);
  Command(server.store, "release");
  for (auto& caller : callers) caller.get();
}

TEST(Exit, IsCleanWithReferencesHeldAndCallsArriving) {
  for (int round = 0; round < 5; ++round) {
    Server server;
    auto caller = std::async([&] {
      for (;;) Command(server.store, "busy");
    });
    EXPECT_EQ(Command(server.store, "stop"), "stop");
    EXPECT_EQ(server.process.Wait(), 0);
    EXPECT_THROW(caller.get(), CORBA_SystemException);
  }
  Server server;
  // The exit cuts the call off without a reply, and the exit code shows that the process ended by
  // itself and did not crash.
  EXPECT_THROW(server.store->run("exit"), CORBA_COMM_FAILURE);
  EXPECT_EQ(server.process.Wait(), 7);
}

}  // namespace
