// The factory's count, and the broker's settings.

#include <thread>

#include "platform/base/registry.h"
#include "services/fixture.h"
#include "support/own_process.h"
#include "vekframework/location/manager_link.h"

namespace services_test {
namespace {

using Factory = ServiceMgrFactory;

// The broker's properties last for the whole process, and this shows which a first set-up leaves
// unset.
const test_support::OwnProcess kOwnProcess("StartUp.TheRegistrySetsTheBrokerUp");

std::string Property(const char* name) {
  return OBProperties::instance()->getProperty(name).value_or("unset");
}

std::string Policy(CORBA_PolicyType type) {
  const CORBA_Policy_var policy = CORBA_PolicyManager::_OB_instance().get_policy_override(type);
  return policy ? std::to_string(policy->value()) : "unset";
}

std::string Threads() {
  const CORBA_BOA_var boa = CORBA_BOA::_OB_instance();
  return boa->conc_model() == CORBA_BOA::ConcModelThreadPool
             ? std::to_string(boa->conc_model_thread_pool())
             : "model " + std::to_string(boa->conc_model());
}

TEST(StartUp, TheManagerLastsFromTheFirstInitToTheLastRelease) {
  CapturedLog log;
  EXPECT_FALSE(Factory::getServiceMgr());
  EXPECT_TRUE(log.Asserted("Init must be called before"));

  // One too many must not be held against the next init.
  Factory::release();
  EXPECT_TRUE(log.Asserted("shouldn't be null when release"));

  Factory::init();
  auto first = Factory::getServiceMgr();
  ASSERT_TRUE(first);
  Factory::init();
  Factory::release();
  EXPECT_EQ(Factory::getServiceMgr(), first);
  Factory::release();
  EXPECT_FALSE(Factory::getServiceMgr());
  EXPECT_FALSE(CurrentManager());

  EXPECT_TRUE(first->getORB());
  first = nullptr;
  EXPECT_FALSE(CORBA_ORB::_OB_instance());
}

TEST(StartUp, AFailedInitDoesNotCount) {
  const CompanyRegistry settings(u"YUB");
  settings.WriteValue(u"CommunicationProtocol", u"ssl");  // With no certificates.
  {
    const ServiceMgrFactoryInit failed;
    EXPECT_FALSE(Factory::getServiceMgr());

    // Another holder's init meanwhile: the failed guard's end must not take it away.
    settings.DeleteValue(u"CommunicationProtocol");
    Factory::init();
  }
  EXPECT_TRUE(Factory::getServiceMgr());
  Factory::release();
  EXPECT_FALSE(Factory::getServiceMgr());

  const ServiceMgrFactoryInit init;
  EXPECT_TRUE(Factory::getServiceMgr());
}

TEST(StartUp, ResetForgetsTheManagerButNotTheCount) {
  Factory::init();
  const CSmartRefCountPtr<IServiceMgr> forgotten(Factory::getServiceMgr().Get());
  Factory::reset();
  Factory::init();
  EXPECT_FALSE(Factory::getServiceMgr());
  EXPECT_EQ(forgotten->GetRefCount(), 1);
  Factory::release();
  Factory::release();
}

TEST(StartUp, ThreadsMayStartUseAndReleaseItAtOnce) {
  std::vector<std::jthread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([] {
      for (int round = 0; round < 20; ++round) {
        const ServiceMgrFactoryInit init(CParamLineArgs(u"-activescanner 1"));
        EXPECT_TRUE(Factory::getServiceMgr());
      }
    });
  }
}

TEST(StartUp, TheRegistrySetsTheBrokerUp) {
  const auto pool = [] {
    return Property("ooc.orb.connectionPool") + " " + Policy(OB_CONNECTIONPOOL_POLICY);
  };
  const auto timeout = [] {
    return Policy(OB_TIMEOUT_POLICY) + " " + Property("ooc.orb.client_timeout") + " " +
           Property("ooc.orb.server_timeout");
  };
  const auto property = [](const char* name) { return [name] { return Property(name); }; };

  const struct {
    const char16_t* name;
    const char16_t* value;
    std::function<std::string()> effect;
    const char* expected;
  } cases[] = {
      // First, as properties last for the whole process.
      {u"ConnectionTimeout", u"0", timeout, "unset unset unset"},
      {u"Unrelated", u"", timeout, "600000 1200 1200"},
      {u"ConnectionTimeout", u"29999", timeout, "600000 1200 1200"},
      {u"ConnectionTimeout", u"30000", timeout, "30000 60 60"},
      {u"ConnectionTimeout", u"45500", timeout, "45500 90 90"},
      {u"ConnectionTimeout", u"-1", timeout, "600000 1200 1200"},
      {u"ConnectionPool", u"", pool, "5 5"},
      {u"ConnectionPool", u"100", pool, "100 100"},
      {u"ConnectionPool", u"250", pool, "5 5"},
      {u"ConnectionPool", u"many", pool, "many 5"},
      {u"ThreadPoolSize", u"11", Threads, "32"},
      {u"ThreadPoolSize", u"12", Threads, "12"},
      {u"ThreadPoolSize", u"150", Threads, "150"},
      {u"ThreadPoolSize", u"151", Threads, "32"},
      {u"ThreadPoolSize", u"0", Threads, "model 4"},
      {u"NumericIP", u"FALSE", property("ooc.boa.numeric"), "false"},
      {u"NumericIP", u"no", property("ooc.boa.numeric"), "true"},
      {u"IPv4Server", u"False", property("ooc.boa.add_iiop_acceptor"), "false"},
      {u"IPv6Server", u"false", property("ooc.boa.add_iiop_acceptor6"), "false"},
  };
  const CompanyRegistry settings(u"YUB");
  for (const auto& each : cases) {
    settings.WriteValue(each.name, each.value);
    const ServiceMgrFactoryInit init;
    EXPECT_EQ(each.effect(), each.expected) << Narrow(each.name) << " = " << Narrow(each.value);
    settings.DeleteValue(each.name);
  }
}

TEST(StartUp, AHostsOwnBrokerKeepsItsSettings) {
  CompanyRegistry(u"YUB").WriteValue(u"ThreadPoolSize", u"20");
  const CORBA_ORB_var orb = CORBA_ORB_init();
  {
    const ServiceMgrFactoryInit init;
    EXPECT_EQ(Factory::getServiceMgr()->getORB().in(), orb.in());
    EXPECT_EQ(Policy(OB_TIMEOUT_POLICY), "unset");
    EXPECT_EQ(Threads(), "model 2");
  }
  const CORBA_BOA_var boa = orb->BOA_init();
  boa->conc_model(CORBA_BOA::ConcModelThreadPerClient);
  const ServiceMgrFactoryInit init;
  EXPECT_EQ(Threads(), "model 3");
}

}  // namespace
}  // namespace services_test
