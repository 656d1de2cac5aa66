// An application server of the kind "pageserver", with one service.
//
//   example_server -name page1 -port 6410 -nameserver localhost:2809 [options of docs/tls.md]
//
// It is found under its name in the name service, and hands out its factory's reference on the
// port. It serves until someone asks its factory for a graceful stop.

#include <iostream>

#include "idl/VEKs.h"
#include "platform/base/server.h"
#include "veklibhelper/oci_config.h"
#include "veklibhelper/quvafactory.h"

using namespace Nimbra500;
using namespace Veklibhelper500;

namespace {

SWCharString Option(const CParamLineArgs& args, WideText name) {
  SWCharString value;
  args.Lookup(name, value);
  return value;
}

// The service: it tells its caller which server has answered.
class Session : public virtual VEK_VEKs_SessionBatchEx, public virtual CORBA_Object_skel {
 public:
  explicit Session(SWCharString serverName) : m_serverName(std::move(serverName)) {}

  VEK_VEKs_STATUS GetUserInfo(CORBA_WChar*& server, CORBA_WChar*& second, CORBA_WChar*& third,
                              CORBA_WChar*& fourth) override {
    server = CORBA_wstring_dup(m_serverName.c_str());
    for (CORBA_WChar** unused : {&second, &third, &fourth}) *unused = CORBA_wstring_dup(u"");
    return VEK_VEKs_S_GRANTED;
  }

  // The library has no skeleton of this interface, so the servant lists what it serves itself.
  bool _OB_dispatch(OBServerRequest& request) override {
    static constexpr OBHandler kHandlers[] = {
        {"GetUserInfo", OBUpcall<&VEK_VEKs_Session::GetUserInfo, VEK_vek_abuse>}};
    return _OB_dispatchTo(kHandlers, request);
  }

 private:
  const SWCharString m_serverName;
};

class Factory : public QUVASimpleFactory {
 public:
  Factory(CORBA_ORB* orb, const CParamLineArgs& args)
      : QUVASimpleFactory(orb, Option(args, u"name"), u"pageserver", Option(args, u"nameserver"),
                          u"servers", {}, {}, Option(args, u"port"), {}, {}, /*bind=*/true),
        m_session(new Session(Option(args, u"name"))) {}

  // The service keeps no state, so all clients share one instance.
  CORBA_Object* newService(const CORBA_WChar* service, const CORBA_WChar* uri) override {
    if (WideText(service) == u"Session") return OBShare(m_session.in());
    return QUVASimpleFactory::newService(service, uri);
  }

 private:
  const OBObjVar<Session> m_session;
};

// What the library calls when the server is asked to stop.
class Host : public ZQServer {
 public:
  Host(const CParamLineArgs& args, CORBA_BOA_var boa) : ZQServer(args), m_boa(std::move(boa)) {}

  void stop() override { m_boa->deactivate_impl(); }

 private:
  const CORBA_BOA_var m_boa;
};

void Serve(const CParamLineArgs& args) {
  OCI_Config::Initialize_BeforeORBInit(args, OCI_Config::ServerType_Both);
  const CORBA_ORB_var orb = CORBA_ORB_init();
  OCI_Config::Initialize_BeforeBOAInit(args);
  const CORBA_BOA_var boa = orb->BOA_init();
  OCI_Config::Initialize_AfterORBBOAInit_Server(args, orb, boa);
  ZQServerController::setServer(MakeRef<Host>(args, boa));

  const OBObjVar<Factory> factory = new Factory(orb, args);
  factory->startServer();
  std::cout << "serving" << std::endl;
  boa->impl_is_ready();

  // Takes the name out of the name service and closes the port.
  factory->killServer(0);
}

int Fail(const SWCharString& reason) {
  std::cerr << "The server cannot start: " << ToSAnsiString(reason).view() << std::endl;
  return 1;
}

}  // namespace

int main(int argc, char** argv) try {
  Serve(CParamLineArgs(argc, argv));
} catch (const ZQServerException& failure) {
  return Fail(failure.detail);
} catch (const QUVASimpleFactoryException& failure) {
  return Fail(failure.summary());
} catch (const CORBA_SystemException& failure) {
  return Fail(ToSWCharString(failure.reason()));
}
