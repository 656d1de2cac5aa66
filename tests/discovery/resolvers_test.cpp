#include "../server/name_client.h"
#include "fixture.h"
#include "veklibhelper/getior.h"

namespace {

using namespace Nimbra500;
using namespace test_support;
using namespace Veklibhelper500;

class ResolversTest : public DiscoveryTest {
 protected:
  // A live object that is no factory.
  CORBA_Object_var Stranger() const {
    return m_orb->string_to_object(FormatText("corbaloc::%1/NameService", m_names.Uri()).c_str());
  }

  NameServer m_names;
  Manager::Factory m_factory;
};

TEST_F(ResolversTest, ByNameTakesOnlyTheFirstMatchAndOnlyALiveFactory) {
  JobServer alpha("alpha", m_names.Uri()), beta("beta", m_names.Uri());
  const NameClient client(m_names.Uri());
  ASSERT_EQ(client.Register(u"site", u"stranger", u"job", Stranger()), NS_NoError);
  const auto resolves = [&](const char16_t* id) {
    return Manager::ResolveNS(client.Handle(), {u"site", u""}, {id, u"job"}, m_factory);
  };

  // No manager has loaded the client yet.
  ASSERT_TRUE(resolves(u"%"));
  EXPECT_TRUE(m_factory->isServerReady());
  EXPECT_FALSE(resolves(u"nobody"));
  EXPECT_FALSE(resolves(u"stranger"));
  EXPECT_FALSE(Manager::ResolveNS(nullptr, {u"site", u""}, {u"%", u"job"}, m_factory));

  alpha.process.Kill();
  EXPECT_FALSE(resolves(u"%"));
  Manager::ServDesc server;
  EXPECT_TRUE(Manager::ResolveNS(client.Handle(), {u"site", u""}, {u"b%", u"job"}, server));
  EXPECT_EQ(server.name, u"b%");

  m_names.Kill();
  EXPECT_FALSE(resolves(u"beta"));
  EXPECT_TRUE(m_log.Traced("cannot find servers specified by beta:job("));
}

TEST_F(ResolversTest, ByPortTellsTheNameAndWhyItFailed) {
  JobServer server("alpha");
  SWCharString name;
  std::int32_t result = -1;
  const auto resolves = [&](const Manager::HostPort& address) {
    return Manager::ResolveSocket(address, u"job", m_orb, m_factory, name, &result);
  };

  ASSERT_TRUE(resolves(server.Address()));
  EXPECT_EQ(name, u"alpha");
  const ScriptedPort stale(TextOf(m_factory));

  for (const SWCharString& text : {SWCharString(u"hello"), TextOf(Stranger()), TextOf(nullptr)}) {
    EXPECT_FALSE(resolves(ScriptedPort(text).Address()));
    EXPECT_EQ(result, kGetIorOk);
  }

  server.process.Kill();
  EXPECT_FALSE(resolves(server.Address()));
  EXPECT_EQ(result, kGetIorRefused);
  EXPECT_THROW(resolves(stale.Address()), CORBA_SystemException);
  EXPECT_EQ(result, kGetIorOk);
}

}  // namespace
