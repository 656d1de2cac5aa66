#pragma once

// The objects that a server's factory hands out. The script and the logons must outlive them.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/broker/orb.h"
#include "support/cluster/server/logons.h"
#include "support/cluster/server/script.h"

namespace test_support {

// Whom an instance of the test service serves, and as what.
struct Instance {
  std::string server;
  std::string sessionId;
  std::string id;
  std::string service;
};

CORBA_Object_var NewTestService(Script& script, const Logons& logons, Instance instance);
CORBA_Object_var NewPinger(Script& script);
CORBA_Object_var NewAdministrator(Script& script, Words services);
CORBA_Object_var NewInfoStore(Script& script, std::string storePath, std::size_t pageSize);
CORBA_Object_var NewConfChannel(Script& script, Logons& logons);
CORBA_Object_var NewLogon(Script& script, Logons& logons);

// Leaves a new servant to the broker, until `Dismiss`.
CORBA_Object_var Employ(CORBA_Object* servant);
void Dismiss(CORBA_Object* servant);

OBWStrSeq* NewNames(const Words& names);

}  // namespace test_support
