#include <csignal>
#include <filesystem>
#include <memory>

#include "factory_fixture.h"
#include "support/certificates.h"
#include "support/child_process.h"
#include "support/name_server.h"

namespace {

using namespace Nimbra500;
using namespace test_support;
using testing::ElementsAre;
using testing::IsEmpty;

class ServerProcessTest : public FactoryTest {
 protected:
  std::unique_ptr<ChildProcess> Launch(std::vector<std::string> options = {},
                                       const std::string& firstLine = "started") const {
    options.insert(options.begin(), {"-name", "alpha", "-port", std::to_string(m_port.Port()),
                                     "-nameserver", ToSAnsiString(m_names.Uri()).c_str()});
    auto process = std::make_unique<ChildProcess>(BuiltProgram("factory_server"), options);
    EXPECT_EQ(process->ReadLine(), firstLine);
    return process;
  }

  static ImplServ_QUVAFactory_var Narrow(CORBA_Object* object) {
    ImplServ_QUVAFactory_var factory = ImplServ_QUVAFactory::_narrow(object);
    if (!factory) throw std::runtime_error("no factory");
    return factory;
  }

  ImplServ_QUVAFactory_var ByName() const { return Narrow(m_client.Resolve(u"site", u"alpha")); }

  // A process that ends may do so before its reply is out.
  void AskToStop() const {
    const auto factory = ByName();
    try {
      factory->killServer(Factory::kGracefulStop);
    } catch (const CORBA_COMM_FAILURE&) {
    }
  }

  NameServer m_names;
  const NameClient m_client{m_names.Uri()};
};

TEST_F(ServerProcessTest, IsFoundEveryWayUntilItIsWithdrawn) {
  const auto server = Launch();
  EXPECT_TRUE(Narrow(Fetch("127.0.0.1"))->isServerReady());
  if (HasIPv6()) {
    EXPECT_TRUE(Narrow(Fetch("::1"))->isServerReady());
  }
  const auto factory = ByName();
  EXPECT_THROW(factory->newService(u"InfoStore", u""), Factory::connection_failure);

  factory->killServer(0);
  EXPECT_FALSE(Fetch());
  EXPECT_THAT(m_client.Find(u"site"), IsEmpty());
  EXPECT_THROW(factory->isServerReady(), CORBA_OBJECT_NOT_EXIST);
  EXPECT_TRUE(server->IsRunning());

  const auto successor = Launch();
  EXPECT_TRUE(Narrow(Fetch())->isServerReady());
}

TEST_F(ServerProcessTest, StartsAgainAtOnceAfterACrash) {
  const auto crashed = Launch();
  EXPECT_TRUE(Narrow(Fetch())->isServerReady());
  crashed->Kill();
  ASSERT_THAT(m_client.Find(u"site"), ElementsAre("alpha"));

  const auto successor = Launch();
  EXPECT_TRUE(ByName()->isServerReady());
  EXPECT_TRUE(Narrow(Fetch())->isServerReady());
}

TEST_F(ServerProcessTest, ATwinFailsAndLeavesTheEntryAlone) {
  const auto first = Launch();
  EXPECT_EQ(Launch({}, "failed 3")->Wait(), 1);
  EXPECT_TRUE(ByName()->isServerReady());
}

TEST_F(ServerProcessTest, AServerOnSslIsBoundAndKeepsItsNameFromATwin) {
  const CertificateFolder certificates;
  for (const char* name : {"server", "client", "stranger"}) certificates.Add(name);
  const auto first = Launch(certificates.Options("mixed", "server", {"client", "server"}));

  // One can call it, one does not trust it, one is not trusted, and one speaks no SSL.
  for (const auto& twin : {certificates.Options("mixed", "server", {"server"}),
                           certificates.Options("mixed", "server", {"client"}),
                           certificates.Options("mixed", "stranger", {"server"}),
                           {}}) {
    EXPECT_EQ(Launch(twin, "failed 3")->Wait(), 1);
    ASSERT_THAT(m_client.Find(u"site"), ElementsAre("alpha"));
  }
}

TEST_F(ServerProcessTest, AServerOnSslStartsAgainAfterACrashOnTheSameBrokerPortOrAnother) {
  const CertificateFolder certificates;
  certificates.Add("server");
  certificates.Add("client");
  const ReservedPort usual, other;
  for (const ReservedPort* port : {&usual, &usual, &other}) {
    std::vector<std::string> options = certificates.Options("mixed", "server", {"client"});
    options.insert(options.end(), {"-brokerport", std::to_string(port->Port())});
    const auto server = Launch(options);
    ASSERT_FALSE(HasFailure()) << "on broker port " << port->Port();
    server->Kill();
  }
}

TEST_F(ServerProcessTest, AServerThatHangsKeepsItsName) {
  // Costs the name service's call time-out to the holder of the name, 5 s of real time.
  const auto server = Launch();
  server->Freeze();
  EXPECT_EQ(m_client.Register(u"site", u"alpha", u"job", Make()), NS_CannotProceed);
  server->Thaw();
  EXPECT_TRUE(ByName()->isServerReady());
}

TEST(BrokenInstallationTest, AServerDoesNotStartWithoutItsNameServiceClient) {
  // The client is looked for beside the library that loads it.
  const TempFolder folder;
  const std::filesystem::path base = VEK_BASE_LIBRARY;
  std::filesystem::copy_file(base, folder.PathOf(base.filename().string()));
  folder.Write("liborvask140w.so", "damaged");

  ChildProcess server(BuiltProgram("factory_server"), {"-name", "alpha"},
                      {{"LD_LIBRARY_PATH", folder.Path()}});
  EXPECT_EQ(server.ReadLine(), "failed 2");
}

TEST_F(ServerProcessTest, AGracefulStopEndsItBeforeTheTimeOut) {
  const auto server = Launch({"-stoptimeoutsec", "600"});
  AskToStop();
  EXPECT_EQ(server->Wait(), 0);
  EXPECT_THAT(m_client.Find(u"site"), IsEmpty());
}

TEST_F(ServerProcessTest, AStopThatLingersIsEndedAfterTheTimeOut) {
  const auto server = Launch({"-onstop", "linger", "-stoptimeoutsec", "1"});
  const auto asked = std::chrono::steady_clock::now();
  AskToStop();
  EXPECT_EQ(server->Wait(), -SIGKILL);
  EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(990));
}

TEST_F(ServerProcessTest, AStopThatThrowsEndsItAtOnce) {
  const auto server = Launch({"-onstop", "throw"});
  AskToStop();
  EXPECT_EQ(server->Wait(), -SIGKILL);
}

}  // namespace
