// A server of the kind "job" in the context "site". It prints "started" or "failed <code>", and
// serves until it is stopped.
//
//   -name, -nameserver, -port   for its factory
//   -brokerport                 for its calls
//   -onstop linger|throw        what a request to stop does in place of ending the program

#include <iostream>
#include <stdexcept>

#include "platform/base/server.h"
#include "veklibhelper/oci_config.h"
#include "veklibhelper/quvafactory.h"

namespace {

using namespace Nimbra500;
using namespace Veklibhelper500;

class Server : public ZQServer {
 public:
  Server(CParamLineArgs args, CORBA_BOA_var boa) : ZQServer(std::move(args)), m_boa(boa) {}

  SWCharString Option(WideText name) const {
    SWCharString value;
    getArgs().Lookup(name, value);
    return value;
  }

  void stop() override {
    if (Option(u"onstop") == u"throw") throw std::runtime_error("cannot stop");
    if (Option(u"onstop") != u"linger") m_boa->deactivate_impl();
  }

 private:
  const CORBA_BOA_var m_boa;
};

}  // namespace

int main(int argc, char** argv) {
  const CParamLineArgs args(argc, argv);
  OCI_Config::Initialize_BeforeORBInit(args, OCI_Config::ServerType_Both);
  const CORBA_ORB_var orb = CORBA_ORB_init();
  if (SWCharString port; args.Lookup(u"brokerport", port)) {
    OBProperties::instance()->setProperty("ooc.boa.port", ToSAnsiString(port).c_str());
  }
  OCI_Config::Initialize_BeforeBOAInit(args);
  const CORBA_BOA_var boa = orb->BOA_init();
  OCI_Config::Initialize_AfterORBBOAInit_Server(args, orb, boa);

  const auto server = MakeRef<Server>(args, boa);
  ZQServerController::setServer(server);

  const OBObjVar<QUVASimpleFactory> factory =
      new QUVASimpleFactory(orb, server->Option(u"name"), u"job", server->Option(u"nameserver"),
                            u"site", {}, {}, server->Option(u"port"), {}, {}, true);
  try {
    factory->startServer();
  } catch (const QUVASimpleFactoryException& exception) {
    std::cout << "failed " << exception.ErrCode() << std::endl;
    return 1;
  }
  std::cout << "started" << std::endl;
  boa->impl_is_ready();

  // A request may still hold the factory, so its release alone need not withdraw it in time.
  factory->killServer(0);
}
