/*
 * Records each interception point of a call in g_steps and compares the whole sequence with the
 * one expected. A Recorder adds its name and a mark for the point, and throws there if that step
 * equals g_failingStep. Both strings are shared by the tests, so each has to clear what the last
 * one left.
 */
#include "platform/broker/interceptor.h"

#include "helpers.h"

namespace {

using namespace PortableInterceptor;

std::string g_steps;
std::string g_failingStep;

class Recorder : public ClientRequestInterceptor {
 public:
  explicit Recorder(const char* name) : m_name(name) {}

  const char* name() const override { return m_name; }
  void send_request(ClientRequestInfo&) override { Record(">"); }
  void receive_reply(ClientRequestInfo&) override { Record("<"); }
  void receive_exception(ClientRequestInfo&) override { Record("!"); }
  void receive_other(ClientRequestInfo&) override { Record("."); }

 private:
  void Record(const std::string& point) const {
    // The step is recorded before the throw, so a failing point appears in the sequence as well.
    g_steps += m_name + point;
    if (m_name + point == g_failingStep) throw CORBA_NO_PERMISSION();
  }

  const char* m_name;
};

TEST(Interceptors, EachThatBeganACallEndsItOnceInReverseOrder) {
  Server server;
  // The second "a" has a name already in use and leaves no steps of its own.
  for (const char* name : {"a", "a", "b"}) {
    ORBInitInfo().add_client_request_interceptor(OBObjVar<Recorder>(new Recorder(name)));
  }

  server.store->post(1);
  EXPECT_EQ(Command(server.store, "x"), "x");
  EXPECT_THROW(server.store->run("refuse"), Refused);
  EXPECT_EQ(g_steps, "a>b>b.a.a>b>b<a<a>b>b!a!");

  // When b fails to begin, only a is told of the end. When b fails on the reply, a sees an
  // exception in place of that reply.
  for (const auto& [failing, steps] : {std::pair{"b>", "a>b>a!"}, {"b<", "a>b>b<a!"}}) {
    g_steps.clear();
    g_failingStep = failing;
    EXPECT_THROW(Command(server.store, "x"), CORBA_NO_PERMISSION);
    EXPECT_EQ(g_steps, steps);
  }
}

class InstallsRecorder : public ORBInitializer {
 public:
  void pre_init(ORBInitInfo& info) override {
    info.add_client_request_interceptor(OBObjVar<Recorder>(new Recorder("n")));
  }
  void post_init(ORBInitInfo&) override {}
};

TEST(Orb, ANewOneHasNeitherThePoliciesNorTheInterceptorsOfTheLast) {
  Server server;
  g_steps.clear();
  g_failingStep.clear();
  register_orb_initializer(OBObjVar<InstallsRecorder>(new InstallsRecorder));
  {
    const CORBA_ORB_var orb = CORBA_ORB_init();
    // No protocol has the number 99 here, so the call fails after send_request and gives "n>n!".
    CORBA_PolicyManager::_OB_instance().set_policy_overrides(Policy(OB_PROTOCOL_POLICY, 99));
    EXPECT_THROW(server.store->run("x"), CORBA_COMM_FAILURE);
  }
  // The references keep them until then.
  EXPECT_THROW(server.store->run("x"), CORBA_COMM_FAILURE);
  EXPECT_EQ(g_steps, "n>n!n>n!");

  // The new ORB adds no steps: the initializer acted only on the ORB made after its registration.
  const CORBA_ORB_var orb = CORBA_ORB_init();
  EXPECT_EQ(Command(server.store, "x"), "x");
  EXPECT_EQ(g_steps, "n>n!n>n!");
  EXPECT_EQ(
      CORBA_Policy_var(CORBA_PolicyManager::_OB_instance().get_policy_override(OB_PROTOCOL_POLICY)),
      nullptr);
}

}  // namespace
