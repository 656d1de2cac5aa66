#pragma once

#include "platform/base/export.h"
#include "platform/base/string.h"
#include "platform/broker/orb.h"

namespace Nimbra500 {
class CParamLineArgs;
class Registry;
}  // namespace Nimbra500

namespace Veklibhelper500 {

// Sets up a process's transports, in three stages around its own initialisation of the broker:
//
//   OCI_Config::Initialize_BeforeORBInit(args, OCI_Config::ServerType_Both);
//   CORBA_ORB_var orb = CORBA_ORB_init();
//   OCI_Config::Initialize_BeforeBOAInit(args);
//   CORBA_BOA_var boa = orb->BOA_init();
//   OCI_Config::Initialize_AfterORBBOAInit_Server(args, orb, boa);
//
// Call them once, on the start-up thread, before any call is made or any servant is connected. An
// option is looked for in the variable TXR_CMDLINE, then in `args`, then in `registry` where one is
// given; docs/tls.md lists them. Every stage returns true, and nothing is undone when one throws.
//
// A host that has released its ORB and adapter may call them again. What the broker took at its
// first use of the network then stays: the transports (SSL cannot be added later), where the
// process listens, and the thread model. The properties that the stages set stay set; see
// docs/architecture.md.
class VEK_API OCI_Config {
 public:
  // Whether the process serves requests, makes them, or both.
  enum ServerType { ServerType_Server, ServerType_Client, ServerType_Both };

  struct VEK_API Exception_MissingArgument {
    Nimbra500::SWCharString argument;
  };

  struct VEK_API Exception_LoadingFile {
    Nimbra500::SWCharString path;
    Nimbra500::SWCharString message;  // May be empty.
  };

  OCI_Config() = delete;

  // Chooses the outgoing transports, and has calls carry the logging context.
  static bool Initialize_BeforeORBInit(const Nimbra500::CParamLineArgs& args,
                                       const Nimbra500::Registry& registry, ServerType type);
  static bool Initialize_BeforeORBInit(const Nimbra500::CParamLineArgs& args, ServerType type);

  // Chooses the listening transports, and warns of a host whose names resolve differently.
  static bool Initialize_BeforeBOAInit(const Nimbra500::CParamLineArgs& args,
                                       const Nimbra500::Registry& registry);
  static bool Initialize_BeforeBOAInit(const Nimbra500::CParamLineArgs& args);

  // Sets SSL up if it is in use, and lifts a protocol policy that would bar a chosen transport.
  // FIPS mode is on unless `fipsOnRequest` leaves it to the option "fips". Throws the two
  // exceptions above, and BadCertificate, BadKey and BadCipher of FSSL_Manager
  // (platform/broker/fssl.h).
  static bool Initialize_AfterORBBOAInit(const Nimbra500::CParamLineArgs& args,
                                         const Nimbra500::Registry& registry,
                                         OBObjVar<CORBA_ORB> orb, OBObjVar<CORBA_BOA> boa,
                                         bool fipsOnRequest);
  static bool Initialize_AfterORBBOAInit(const Nimbra500::CParamLineArgs& args,
                                         OBObjVar<CORBA_ORB> orb, OBObjVar<CORBA_BOA> boa,
                                         bool fipsOnRequest);

  // The same with FIPS mode on request. Each of the five exceptions becomes a ZQServerException
  // with code 3 and a message for the operator.
  static bool Initialize_AfterORBBOAInit_Server(const Nimbra500::CParamLineArgs& args,
                                                const Nimbra500::Registry& registry,
                                                OBObjVar<CORBA_ORB> orb, OBObjVar<CORBA_BOA> boa);
  static bool Initialize_AfterORBBOAInit_Server(const Nimbra500::CParamLineArgs& args,
                                                OBObjVar<CORBA_ORB> orb, OBObjVar<CORBA_BOA> boa);
};

}  // namespace Veklibhelper500
