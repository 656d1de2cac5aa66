// A central or an application server of a test cluster; see cluster.h, which starts it. It prints
// its factory's reference, and then answers each command on its input with a line, until that ends.

#include <cstdlib>
#include <iostream>

#include "platform/base/command_line.h"
#include "support/cluster/server/factory.h"
#include "veklibhelper/oci_config.h"

using namespace Nimbra500;
using namespace Veklibhelper500;
using namespace test_support;

namespace {

std::string Option(const CParamLineArgs& args, WideText name) {
  SWCharString value;
  args.Lookup(name, value);
  return ToUtf8(value);
}

FactorySettings ReadSettings(const CParamLineArgs& args) {
  const Words nameAndKind = SplitWords(Option(args, u"name"));
  return {.name = nameAndKind.at(0),
          .kind = nameAndKind.at(1),
          .iorPort = Option(args, u"iorport"),
          .services = SplitWords(Option(args, u"services")),
          .adminServices = SplitWords(Option(args, u"admin")),
          .isExtended = args.Lookup(u"extended"),
          .storePath = Option(args, u"store"),
          .pageSize = std::stoul("0" + Option(args, u"pagesize"))};
}

Words Obey(const Words& command, QUVASimpleFactory& factory, Script& script, Logons& logons) {
  const std::string& verb = command.at(0);
  const auto number = [&](std::size_t position) { return std::stoi(command.at(position)); };
  if (verb == "logon") {
    const std::string sessionId = logons.Open();
    return {sessionId, Logons::TokenOf(sessionId)};
  }
  if (verb == "script") {
    script.Add(command.at(1), {static_cast<Fault::Kind>(number(2)), number(3), command.at(4),
                               number(5), number(6)});
  } else if (verb == "heal") {
    script.Heal();
  } else if (verb == "forget-sessions") {
    logons.ForgetSessions();
  } else if (verb == "forget-channels") {
    logons.ForgetChannels();
  } else if (verb == "withdraw") {
    factory.killServer(0);
  } else {
    throw std::invalid_argument("unknown command " + verb);
  }
  return {};
}

// Behind a proxy, references name the proxy's port in place of the broker's own. Once the
// transport is settled, and before the broker starts.
void PublishProxysPort(const std::string& port) {
  if (port.empty()) return;
  const bool isSsl = OBProperties::instance()->getProperty("ooc.boa.add_iiop_acceptor") == "false";
  const std::string place = std::string("giop:") + (isSsl ? "ssl" : "tcp") + ":127.0.0.1:" + port;
  setenv("ORBendPointPublish", place.c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
  const CParamLineArgs args(argc, argv);
  OBProperties::instance()->setProperty("ooc.boa.host", "127.0.0.1");
  if (const std::string port = Option(args, u"port"); !port.empty()) {
    OBProperties::instance()->setProperty("ooc.boa.port", port);
  }
  OCI_Config::Initialize_BeforeORBInit(args, OCI_Config::ServerType_Both);
  PublishProxysPort(Option(args, u"publish"));
  const CORBA_ORB_var orb = CORBA_ORB_init();
  OCI_Config::Initialize_BeforeBOAInit(args);
  const CORBA_BOA_var boa = orb->BOA_init();
  OCI_Config::Initialize_AfterORBBOAInit_Server(args, orb, boa);

  Script script(Option(args, u"journal"));
  Logons logons;
  const OBObjVar<QUVASimpleFactory> factory = NewFactory(orb, ReadSettings(args), script, logons);
  factory->startServer();
  std::cout << CORBA_String_var(orb->object_to_string(factory)).view() << std::endl;

  for (std::string line; std::getline(std::cin, line);) {
    std::cout << JoinWords(Obey(SplitWords(line), *factory, script, logons)) << std::endl;
  }

  // Calls may hang for ever on the script, so it cannot be destroyed.
  std::_Exit(0);
}
