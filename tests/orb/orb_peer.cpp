// A process that sets itself up from its options, prints its reference, and serves. It also runs
// each line of its input as a script, and prints the result or the exception's id. An argument
// "ooc.name=value" is a property, and "pooled" chooses the thread pool.
//
// A script is words, which a request may carry too:
//   mark=TEXT        adds to the logging context
//   via=REFERENCE    has that peer run the rest
//   context, ip      give the logging context, or the caller's address and port
//   refuse, forbid   raise a user or a system exception
//   nap, naps        take a while, or give the number of naps that are over

#include <iostream>
#include <thread>

#include "broker/store.h"
#include "platform/base/command_line.h"
#include "platform/base/logger.h"
#include "veklibhelper/getclient.h"
#include "veklibhelper/oci_config.h"

namespace {

using namespace Nimbra500;
using namespace Veklibhelper500;

std::atomic<int> g_naps{0};

std::string Relay(const std::string& reference, const std::string& script) {
  const CORBA_Object_var object = CORBA_ORB::_OB_instance()->string_to_object(reference.c_str());
  const OBObjVar<Store> peer = OBUncheckedNarrow<Store>(object);
  return CORBA_String_var(peer->run(script.c_str())).in();
}

std::string CallerAddress() {
  SWCharString ip;
  std::uint16_t port = 0;
  if (!GetClientIP(CORBA_ORB::_OB_instance(), ip, port)) return "none";
  return (SAnsiString() << ip << ' ' << port).c_str();
}

std::string Run(const std::string& script) {
  const std::string word = script.substr(0, script.find(' '));
  const std::string rest = script.substr(std::min(word.size() + 1, script.size()));
  const std::string value = word.substr(word.find('=') + 1);

  if (word.starts_with("mark=")) {
    SLogger::SetLogContext(SLogger::GetLogContext() << value);
    return Run(rest);
  }
  if (word.starts_with("via=")) return Relay(value, rest);
  if (word == "context") return ToSAnsiString(SLogger::GetLogContext()).c_str();
  if (word == "ip") return CallerAddress();
  if (word == "nap") std::this_thread::sleep_for(std::chrono::milliseconds(200)), ++g_naps;
  if (word == "naps") return std::to_string(g_naps);
  if (word == "refuse") throw Refused();
  if (word == "forbid") throw CORBA_NO_PERMISSION();
  return word;
}

class Servant : public Store_skel {
  char* run(const char* script) override { return CORBA_string_dup(Run(script).c_str()); }
};

}  // namespace

int main(int argc, char** argv) {
  bool pooled = false;
  for (const std::string argument : std::span(argv + 1, argv + argc)) {
    pooled |= argument == "pooled";
    if (!argument.starts_with("ooc.")) continue;
    const std::size_t equals = argument.find('=');
    OBProperties::instance()->setProperty(argument.substr(0, equals), argument.substr(equals + 1));
  }

  const CParamLineArgs args(argc, argv);
  OCI_Config::Initialize_BeforeORBInit(args, OCI_Config::ServerType_Both);
  const CORBA_ORB_var orb = CORBA_ORB_init();
  OCI_Config::Initialize_BeforeBOAInit(args);
  const CORBA_BOA_var boa = orb->BOA_init();
  OCI_Config::Initialize_AfterORBBOAInit_Server(args, orb, boa);
  if (pooled) boa->conc_model(CORBA_BOA::ConcModelThreadPool);

  const OBObjVar<Store> servant = new Servant;
  std::cout << CORBA_String_var(orb->object_to_string(servant)).in() << std::endl;
  for (std::string script; std::getline(std::cin, script);) {
    try {
      std::cout << Run(script) << std::endl;
    } catch (const CORBA_Exception& exception) {
      std::cout << exception._type_id() << std::endl;
    }
  }
}
