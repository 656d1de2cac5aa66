#include "services/fixture.h"

#include "support/session_helper.h"
#include "vekframework/core/MRWLockHelper.h"
#include "vekframework/location/manager_link.h"

namespace services_test {
namespace {

class Helper : public SessionHelper {
 public:
  explicit Helper(const HelperFactory& factory)
      : m_factory(factory), m_isStateful(factory.isStateful) {}

  CORBA_Object_var getService(const Text& svc, ServerSpecPtr& spec, const Text& uri,
                              const Text& token) override {
    if (m_factory.beforeGetService) m_factory.beforeGetService();
    return SessionHelper::getService(svc, spec, uri, token);
  }

  CORBA_Object* narrow(CORBA_Object* object) override {
    if (m_factory.beforeNarrow) m_factory.beforeNarrow();
    return SessionHelper::narrow(object);
  }

  void release(CORBA_Object*& stub) override {
    if (m_factory.onRelease) m_factory.onRelease();
    if (stub) ++m_factory.stubsReleased;
    SessionHelper::release(stub);
  }

  bool isStateful() override { return m_isStateful; }

 private:
  const HelperFactory& m_factory;
  const bool m_isStateful;
};

}  // namespace

IManagedService::IStubHelper* HelperFactory::createHelper() const { return new Helper(*this); }

void ServicesTest::TearDown() {
  for (const Logon& each : logons) {
    EXPECT_FALSE(log.Traced("=" + Narrow(each.sessionId)));
    EXPECT_FALSE(log.Traced(Narrow(each.token)));
  }
}

ServerSpecPtr ServicesTest::SpecOf(const Server& server, bool replace) const {
  return MakeRef<ServerSpec>(server.WideName(), kKind, central.WideName(), cluster.Alias(), Text(),
                             replace, true);
}

ServerSpecPtr ServicesTest::CentralSpec(const Server& server) {
  return MakeRef<ServerSpec>(server.WideName(), u"glt", server.WideName());
}

ManagedServicePtr ServicesTest::Get(ServerSpecPtr spec, const Text& id) {
  return Manager()->getManagedService(id, u"Session", spec, logon.uri, logon.token, helpers);
}

Logon ServicesTest::LogOnAt(Server& server) { return logons.emplace_back(server.LogOn()); }

std::string Narrow(WideText text) { return ToSAnsiString(text).c_str(); }

std::string WhoAnswers(const ManagedServicePtr& service) {
  MRWLockHelper<ManagedService> guard(service.Get());
  guard.lock();
  auto* const stub = dynamic_cast<VEK_VEKs_SessionBatchEx*>(service->getStub());
  if (!service->checkState() || !stub) return "nobody";

  CORBA_WString_var server, unused[3];
  stub->GetUserInfo(server.out(), unused[0].out(), unused[1].out(), unused[2].out());
  return Narrow(server.view());
}

HeldCache::HeldCache(std::function<void()> beforeRelease) {
  std::promise<void> held;
  m_holder = std::thread([&held, released = m_released.get_future(),
                          beforeRelease = std::move(beforeRelease), link = CurrentManager()] {
    MRWLockHelper guard(link);
    EXPECT_TRUE(guard.lockModify());
    held.set_value();
    released.wait();
    if (beforeRelease) beforeRelease();
  });
  held.get_future().wait();
}

void HeldCache::Release() {
  if (!m_holder.joinable()) return;
  m_released.set_value();
  m_holder.join();
}

}  // namespace services_test
