// Serves one Store on loopback and prints its reference. The arguments are properties, as
// name=value.

#include <iostream>

#include "store_servant.h"

// Still held when the process exits.
static OBObjVar<Store> g_store;

int main(int argc, char** argv) {
  const CORBA_ORB_var orb = CORBA_ORB_init(argc, argv);
  const CORBA_BOA_var boa = orb->BOA_init(argc, argv);
  OBProperties::instance()->setProperty("ooc.boa.host", "127.0.0.1");
  for (const std::string argument : std::span(argv + 1, argv + argc)) {
    const std::size_t equals = argument.find('=');
    OBProperties::instance()->setProperty(argument.substr(0, equals), argument.substr(equals + 1));
  }

  g_store = new StoreServant;
  std::cout << CORBA_String_var(orb->object_to_string(g_store)).in() << std::endl;
  boa->impl_is_ready();
}
