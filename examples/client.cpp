// A client whose calls outlive the servers that answer them.
//
//   example_client -central host:port          (TLS options go in TXR_CMDLINE; see docs/tls.md)
//
// The first two lines of its input are what a logon has given: the session's URI and its token. For
// each further line it calls a service of a central server and one of an application server, and
// writes a line about each call. It ends with status 1 if a call was lost.

#include <iostream>
#include <string>

#include "idl/vek_s_proxy.h"
#include "vekframework/AbstractStubHelper.h"
#include "vekframework/ServiceMgrFactory.h"
#include "veklibhelper/service_names.h"

using namespace Nimbra500;
using namespace Veklibhelper500;

namespace {

// Says which interface the service has. Its base class says that the service keeps no state, and so
// may be replaced and have a failed call repeated.
struct SessionHelper : AbstractStubHelperEx {
  CORBA_Object* narrow(CORBA_Object* object) override {
    return VEK_VEKs_SessionBatchEx::_narrow(object);
  }
  void release(CORBA_Object*& stub) override { CORBA_release(std::exchange(stub, nullptr)); }
};

struct SessionHelperFactory final : IManagedService::IHelperFactory {
  IManagedService::IStubHelper* createHelper() const override { return new SessionHelper; }
};

struct Logon {
  SWCharString central;
  SWCharString uri;
  SWCharString token;
};

// The service "Session" on the named server, or on any of its kind.
class SessionClient {
 public:
  SessionClient(const Logon& logon, const SWCharString& name, const SWCharString& kind) {
    auto spec = MakeRef<ServerSpec>(name, kind, logon.central);
    m_proxy.m_managedSvc = ServiceMgrFactory::getServiceMgr()->getManagedService(
        IManagedService::NO_ID, u"Session", spec, logon.uri, logon.token, SessionHelperFactory());
  }

  // Makes one call, and says who answered and what that took. The call alone is all that a program
  // needs: the rest only watches the library at work.
  SWCharString Call() {
    const ManagedService& service = *m_proxy.m_managedSvc;
    const SWCharString serverBefore = service.getSvr()->getName();
    const SWCharString uriBefore = service.getURI();

    CORBA_WString_var server, second, third, fourth;
    m_proxy.GetUserInfo(server.out(), second.out(), third.out(), fourth.out());

    SWCharString report = SWCharString(server.view()) + u" answered";
    if (service.getSvr()->getName() != serverBefore) {
      report << u"; the library replaced " << serverBefore;
    }
    if (service.getURI() != uriBefore) report << u", and logged on again with the session's token";
    return report;
  }

 private:
  VEKSERVICES_NAMESPACE::VEK_VEKs_SessionBatchExProxy m_proxy;
};

bool ReadLine(SWCharString& text) {
  std::string line;
  return std::getline(std::cin, line) && text.copyFrom(line);
}

void WriteLine(const SWCharString& text) { std::cout << ToSAnsiString(text).view() << std::endl; }

}  // namespace

int main(int argc, char** argv) try {
  const CParamLineArgs args(argc, argv);
  Logon logon;
  if (!args.Lookup(u"central", logon.central) || !ReadLine(logon.uri) || !ReadLine(logon.token)) {
    std::cerr << "Usage: example_client -central host:port < lines" << std::endl;
    return 2;
  }

  const ServiceMgrFactoryInit manager(args);
  if (!ServiceMgrFactory::getServiceMgr()) return 1;

  SessionClient central(logon, logon.central, ServerKinds::DXN);
  SessionClient application(logon, {}, u"pageserver");
  for (SWCharString line; ReadLine(line);) {
    WriteLine(central.Call());
    WriteLine(application.Call());
  }
} catch (const VEKFrameworkException& failure) {
  WriteLine(SWCharString(u"lost: ") + failure.toString());
  return 1;
}
