/*
 * Checks the ORB itself: its lifetime, references as text, policies, and the properties that
 * govern connecting and listening. Some of those properties take effect at the first use of the
 * network, so the tests named in kOwnProcess each need a process of their own, and a renamed test
 * must be renamed there too. Publish turns an object into text and, for a servant in this process,
 * makes it start listening.
 */
#include <future>

#include "helpers.h"
#include "platform/broker/iiop.h"
#include "raw_peer.h"
#include "store_servant.h"
#include "support/own_process.h"

namespace {

using test_support::WaitUntil;

// omniORB takes its connectors, its acceptors and its thread model from the first use of the
// network.
const test_support::OwnProcess kOwnProcess(
    "Orb.ReadsThePropertiesAtTheFirstCall:"
    "Listening.ReportsTheEndpointThatIsTakenAndMayBeTriedAgain:"
    "Listening.APoolBoundsTheRequestsThatRunAtOnce");

// Properties belong to the whole process and outlast the test that sets them.
void SetProperty(const char* name, const std::string& value) {
  OBProperties::instance()->setProperty(name, value);
}

std::string Publish(CORBA_Object* servant) {
  return CORBA_String_var(CORBA_ORB_var(CORBA_ORB_init())->object_to_string(servant)).in();
}

TEST(Orb, ComesAndGoesWhileReferencesKeepWorking) {
  Server server;
  for (int round = 0; round < 2; ++round) {
    // Neither an ORB nor a BOA is held at this point, and the reference still works. Both
    // variables below end with the round, so the second round finds none again.
    EXPECT_FALSE(CORBA_ORB::_OB_instance() || CORBA_BOA::_OB_instance());
    EXPECT_EQ(Command(server.store, "x"), "x");

    const CORBA_ORB_var orb = CORBA_ORB_init();
    const CORBA_BOA_var boa = orb->BOA_init();
    // While one is held, asking for another gives the same object.
    EXPECT_EQ(CORBA_ORB_var(CORBA_ORB_init()).in(), orb.in());
    EXPECT_EQ(CORBA_BOA::_OB_instance().in(), boa.in());
  }
}

TEST(Orb, TurnsReferencesIntoTextAndBack) {
  Server server;
  const CORBA_ORB_var orb = CORBA_ORB_init();
  EXPECT_EQ(Publish(server.store), server.reference);
  // A nil reference has a text form as well, and it reads back as nil.
  EXPECT_EQ(orb->string_to_object(Publish(nullptr).c_str()), nullptr);
  // The ORB is a local object, for which there is no reference to write.
  EXPECT_THROW(Publish(orb), CORBA_MARSHAL);
  for (const char* text : {"", "IOR:", "IOR:0", "IOR:zz", "IOR:01000000ffffffff", "corbaloc:x",
                           "corbaloc:rir:/RootPOA", "corbaname::127.0.0.1#a"}) {
    EXPECT_THROW(orb->string_to_object(text), CORBA_INV_OBJREF) << text;
  }
  // A profile is cut short: the only one, or a list of components beside a sound one. The leak
  // checker sees whether the reference is freed.
  for (const std::string profiles :
       {"01000000 00000000 03000000 010102",
        "02000000 00000000 10000000 01010000 02000000 68000100 00000000 01000000 01000000 01"}) {
    EXPECT_THROW(StoreAt("IOR:" + Hex("01000000 01000000 00000000" + profiles))->run("x"),
                 CORBA_INV_OBJREF);
  }
}

TEST(Orb, PoliciesDecideWhetherCallsGoOut) {
  Server server;
  const CORBA_ORB_var orb = CORBA_ORB_init();
  const CORBA_PolicyManager_var manager = CORBA_PolicyManager::_narrow(
      CORBA_Object_var(orb->resolve_initial_references("ORBPolicyManager")));
  manager->set_policy_overrides(Policy(OB_PROTOCOL_POLICY, 99));
  // CORBA_ADD_OVERRIDE keeps the protocol policy set before, as the lookup below shows; a call
  // without it replaces what was there.
  manager->set_policy_overrides(Policy(OB_TIMEOUT_POLICY, 0), CORBA_ADD_OVERRIDE);

  const CORBA_Policy_var policy = manager->get_policy_override(OB_PROTOCOL_POLICY);
  EXPECT_EQ(OBObjVar<OB_ProtocolPolicy>(OB_ProtocolPolicy::_narrow(policy))->value(), 99u);
  // The reference offers no profile for protocol 99, so there is nothing to connect to.
  EXPECT_THROW(server.store->run("x"), CORBA_COMM_FAILURE);
  manager->remove_policy_overrides({OB_PROTOCOL_POLICY});
  EXPECT_EQ(Command(server.store, "x"), "x");

  // Now there is a connection, which is bound by the policy too.
  manager->set_policy_overrides(Policy(OB_PROTOCOL_POLICY, FSSLIOP_TAG_FREESSL_IOP));
  // The open connection is of the wrong protocol and must not be used merely because it is there.
  EXPECT_THROW(server.store->run("x"), CORBA_COMM_FAILURE);
  manager->set_policy_overrides(Policy(OB_PROTOCOL_POLICY, IOP_TAG_INTERNET_IOP));
  EXPECT_EQ(Command(server.store, "x"), "x");

  EXPECT_THROW(Policy(OB_RECONNECT_POLICY, 1), CORBA_INV_POLICY);
  EXPECT_THROW(orb->resolve_initial_references("Nothing"), CORBA_ORB::InvalidName);
}

TEST(Orb, ReadsThePropertiesAtTheFirstCall) {
  Server server;
  // This comes after the server has started but before the first call, which is early enough
  // because making the reference does not use the network.
  SetProperty("ooc.orb.add_iiop_connector", "false");
  EXPECT_THROW(server.store->run("x"), CORBA_TRANSIENT);
}

TEST(Listening, ReportsTheEndpointThatIsTakenAndMayBeTriedAgain) {
  Server server;
  // An outgoing call uses the network before the listening properties are set, and those must
  // still take effect.
  EXPECT_EQ(Command(server.store, "a call comes first"), "a call comes first");
  // The child server is listening on this port, so this process cannot.
  const CORBA_UShort taken = Profile(server.reference).port;
  SetProperty("ooc.boa.host", "127.0.0.1");
  SetProperty("ooc.boa.port", std::to_string(taken));

  const OBObjVar<Store> servant = new StoreServant;
  const auto failure = Caught<CORBA_COMM_FAILURE>([&] { Publish(servant); });
  EXPECT_STREQ(failure.host(), "127.0.0.1");
  EXPECT_EQ(failure.port(), taken);
  EXPECT_EQ(failure.family(), 2);

  // Zero lets the system choose a free port. The second attempt has to read the property again,
  // not repeat the failure.
  SetProperty("ooc.boa.port", "0");
  CORBA_String_var answer;
  // Passing the servant publishes it, and the answer shows that it can be reached.
  server.store->visit(servant, answer.out());
  EXPECT_EQ(answer.view(), "hello");
}

TEST(Listening, ReferencesNameTheChosenHost) {
  for (const std::string host : {"::1", "localhost"}) {
    Server server({"ooc.boa.host=" + host});
    // The reference keeps the host as it was given: localhost is not replaced by an address.
    EXPECT_EQ(Profile(server.reference).host.view(), host);
    EXPECT_EQ(Command(server.store, "x"), "x");
  }
}

TEST(Listening, APoolBoundsTheRequestsThatRunAtOnce) {
  SetProperty("ooc.boa.host", "127.0.0.1");
  const CORBA_BOA_var boa = CORBA_ORB_var(CORBA_ORB_init())->BOA_init();
  boa->conc_model(CORBA_BOA::ConcModelThreadPool);
  // The model and its size are set before Publish starts the listening.
  boa->conc_model_thread_pool(2);
  const OBObjVar<StoreServant> servant = new StoreServant;
  const Profile target(Publish(servant));
  // One request is built and sent four times, each by its own thread.
  const Message request =
      RequestMessage(target, "run", [](OBOutput& out) { OBMarshal("block", out); });

  std::vector<std::future<Message>> answers;
  for (int i = 0; i < 4; ++i)
    answers.push_back(std::async([&] { return Exchange(target, request); }));
  // The reports are compared as text, which orders them correctly only because four calls keep
  // them to one digit.
  EXPECT_TRUE(WaitUntil([&] { return servant->Report("blocked") >= "2"; }));
  // This wait is meant to run out: two requests run, and the other two must stay queued.
  EXPECT_FALSE(
      WaitUntil([&] { return servant->Report("blocked") > "2"; }, std::chrono::milliseconds(200)));
  servant->Unblock();
  // Each request gets an answer in the end, including those that had to wait for a thread.
  for (auto& answer : answers) EXPECT_NE(answer.get().length(), 0u);
}

}  // namespace
