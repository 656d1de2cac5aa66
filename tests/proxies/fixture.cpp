/*
 * Builds the managed service that the proxy tests call, with a stub helper steered by the
 * fixture's HelperScript. GetService asks the manager for a service and passes it a factory, whose
 * helpers fetch and narrow each stub and judge which failures may be retried. The factory and its
 * helpers refer to the one script, so a change to it after GetService still reaches helpers made
 * earlier. Ask then makes a call through a proxy and turns its result into a short text.
 */
#include "fixture.h"

#include "support/session_helper.h"
#include "veklibhelper/getclient.h"

using namespace Nimbra500;
using namespace Veklibhelper500;

namespace proxies_test {
namespace {

template <class Base>
class ScriptedHelper : public test_support::SessionHelperOn<Base> {
 public:
  explicit ScriptedHelper(HelperScript& script) : m_script(script) {}

  CORBA_Object_var getService(const SWCharString& svc, ServerSpecPtr& spec, const SWCharString& uri,
                              const SWCharString& token) override {
    if (m_script.localStub) return m_script.localStub();
    return Base::getService(svc, spec, uri, token);
  }

  CORBA_Object* narrow(CORBA_Object* object) override {
    if (m_script.localStub) return OBShare(object);
    // The exchange empties the optional as it reads it, so with 1500 set the first stub gets that
    // time-out and the next narrow takes the ordinary path below.
    if (const auto timeoutMs = std::exchange(m_script.firstTimeoutMs, {})) {
      return OBUncheckedNarrow<VEK_VEKs_SessionBatchEx>(SetTimeoutOnRemoteObject(
          OBShare(object), ServiceMgrFactory::getServiceMgr()->getORB(), *timeoutMs));
    }
    return test_support::SessionHelperOn<Base>::narrow(object);
  }

  bool isStateful() override { return m_script.stateful; }
  bool isRecoverable(const CORBA_SystemException&) override {
    return m_script.retriesSystemExceptions;
  }

 protected:
  HelperScript& m_script;
};

class ScriptedHelperEx : public ScriptedHelper<AbstractStubHelperEx> {
 public:
  using ScriptedHelper::isRecoverable;
  using ScriptedHelper::ScriptedHelper;

  bool isRecoverable(const VEK_vek_abuse&) override { return m_script.retriesRefusals; }
};

class ScriptedFactory final : public IManagedService::IHelperFactory {
 public:
  explicit ScriptedFactory(HelperScript& script) : m_script(script) {}

  IManagedService::IStubHelper* createHelper() const override {
    if (m_script.judgesRefusals) return new ScriptedHelperEx(m_script);
    return new ScriptedHelper<AbstractStubHelper>(m_script);
  }

 private:
  HelperScript& m_script;
};

}  // namespace

ManagedServicePtr ProxyFixture::GetService(const SWCharString& server) {
  ManagedServicePtr service = GetServiceOf(server, u"pageserver");
  // Only the pointers trade places, so "first" in Ask means the server that this service started
  // on.
  if (service->getSvr()->getName() != m_first->WideName()) std::swap(m_first, m_second);
  return service;
}

ManagedServicePtr ProxyFixture::GetServiceOf(const SWCharString& server, const SWCharString& kind) {
  auto spec = MakeRef<ServerSpec>(server, kind, m_central.WideName());
  // Without a token there is no relogon, which has its own tests.
  return ServiceMgrFactory::getServiceMgr()->getManagedService(
      IManagedService::NO_ID, u"Session", spec, m_logon.uri, {}, ScriptedFactory(m_script));
}

std::string ProxyFixture::Ask(SessionProxy& proxy) const {
  CORBA_WString_var server, sessionId, instance, service;
  try {
    proxy.GetUserInfo(server.out(), sessionId.out(), instance.out(), service.out());
  } catch (const Failure& failure) {
    return "error " + std::to_string(failure.errCode());
  }
  // Any name but that of m_first counts as "second".
  return server.view() == m_first->WideName().view() ? "first" : "second";
}

}  // namespace proxies_test
