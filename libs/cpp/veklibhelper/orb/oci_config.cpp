#include "veklibhelper/oci_config.h"

#include "platform/base/resources.h"
#include "platform/base/server.h"
#include "platform/base/trace.h"
#include "platform/broker/iiop.h"
#include "veklibhelper/TraceInterceptor.h"
#include "veklibhelper/orb/host_name_check.h"
#include "veklibhelper/orb/ssl_setup.h"
#include "veklibhelper/orb/transport_options.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;

constexpr char kTraceSource[] = "oci_config";

constexpr std::int32_t kSetUpErrorCode = 3;
constexpr std::uint32_t kMissingArgumentText = 61834;
constexpr std::uint32_t kLoadingFileText = 61835;
constexpr std::uint32_t kBadKeyText = 61836;
constexpr std::uint32_t kBadCipherText = 61837;
constexpr std::uint32_t kBadCertificateText = 61838;

void SwitchOff(const char* property) { OBProperties::instance()->setProperty(property, "false"); }

void ChooseConnectors(const TransportSettings& settings) {
  if (!settings.HasPlain()) SwitchOff("ooc.orb.add_iiop_connector");
  if (!settings.ssl) SwitchOff("ooc.fssl.add_fssl_connector");
}

// The SSL acceptor stands where the plain one would have, unless the host has placed it.
void PlaceSslAcceptor() {
  OBProperties& properties = *OBProperties::instance();
  for (const std::string name : {"port", "host", "numeric"}) {
    const auto plain = properties.getProperty("ooc.boa." + name);
    if (plain && !properties.getProperty("ooc.fssl." + name)) {
      properties.setProperty("ooc.fssl." + name, *plain);
    }
  }
}

void ChooseAcceptors(const TransportSettings& settings) {
  if (!settings.ipv4) SwitchOff("ooc.boa.add_iiop_acceptor");
  if (!settings.ipv6) SwitchOff("ooc.boa.add_iiop_acceptor6");
  if (settings.ssl) {
    PlaceSslAcceptor();
  } else {
    SwitchOff("ooc.fssl.add_fssl_acceptor");
  }
}

void RegisterInterceptors(const CParamLineArgs& args, OCI_Config::ServerType type) {
  using PortableInterceptor::register_orb_initializer;
  using Initializer = OBObjVar<PortableInterceptor::ORBInitializer>;

  if (args.Lookup(u"nointerceptors")) {
    VEK_TRACE("oci_config: Not Registering Interceptors.");
    return;
  }
  if (type != OCI_Config::ServerType_Server) {
    VEK_TRACE("oci_config: Registering Client Trace Interceptor");
    register_orb_initializer(Initializer(new ClientORBInitializer));
  }
  if (type != OCI_Config::ServerType_Client) {
    VEK_TRACE("oci_config: Registering Server Trace Interceptor");
    register_orb_initializer(Initializer(new ServerORBInitializer));
  }
}

// The policy names one protocol, so it bars every other that calls are meant to use.
void LiftProtocolRestriction(CORBA_ORB& orb, const TransportSettings& client) {
  const CORBA_PolicyManager_var manager = CORBA_PolicyManager::_narrow(
      CORBA_Object_var(orb.resolve_initial_references("ORBPolicyManager")));
  if (!manager) return;
  const OBObjVar<OB_ProtocolPolicy> policy = OB_ProtocolPolicy::_narrow(
      CORBA_Policy_var(manager->get_policy_override(OB_PROTOCOL_POLICY)));
  if (!policy) return;

  if ((client.ssl && policy->value() != FSSLIOP_TAG_FREESSL_IOP) ||
      (client.HasPlain() && policy->value() != IOP_TAG_INTERNET_IOP)) {
    manager->remove_policy_overrides({OB_PROTOCOL_POLICY});
  }
}

bool BeforeOrb(const CParamLineArgs& args, const Registry* registry, OCI_Config::ServerType type) {
  if (type != OCI_Config::ServerType_Server) {
    ChooseConnectors(ReadTransportSettings({args, registry}, Flavour::kClient));
  }
  RegisterInterceptors(args, type);
  return true;
}

bool BeforeBoa(const OptionSources& sources) {
  CheckHostName();
  ChooseAcceptors(ReadTransportSettings(sources, Flavour::kServer));
  return true;
}

bool AfterBoth(const OptionSources& sources, CORBA_ORB* orb, CORBA_BOA* boa, bool fipsOnRequest) {
  // SSL is on for acceptors exactly when it is for connectors.
  const TransportSettings client = ReadTransportSettings(sources, Flavour::kClient);
  if (client.ssl) {
    const SSLOptions options =
        ReadSSLOptions(sources, client.HasPlain() ? u"mixed" : u"ssl", fipsOnRequest);
    VEK_TRACE("Begin SSL initialization");
    InitializeFSSL(orb, boa, options);
    VEK_TRACE("End SSL initialization");
  }
  LiftProtocolRestriction(*orb, client);
  return true;
}

[[noreturn]] void FailStartUp(std::uint32_t textId, const auto&... arguments) {
  const SWCharString message = ResourceText(textId, arguments...);
  VEK_TRACE(message);
  throw ZQServerException(kSetUpErrorCode, message, message);
}

bool AfterBothInServer(const OptionSources& sources, CORBA_ORB* orb, CORBA_BOA* boa) {
  try {
    return AfterBoth(sources, orb, boa, /*fipsOnRequest=*/true);
  } catch (const OCI_Config::Exception_MissingArgument& failure) {
    FailStartUp(kMissingArgumentText, failure.argument);
  } catch (const OCI_Config::Exception_LoadingFile& failure) {
    FailStartUp(kLoadingFileText, failure.path, failure.message);
  } catch (const FSSL_Manager::BadKey&) {
    FailStartUp(kBadKeyText);
  } catch (const FSSL_Manager::BadCipher&) {
    FailStartUp(kBadCipherText);
  } catch (const FSSL_Manager::BadCertificate&) {
    FailStartUp(kBadCertificateText);
  }
}

}  // namespace

bool OCI_Config::Initialize_BeforeORBInit(const CParamLineArgs& args, const Registry& registry,
                                          ServerType type) {
  return BeforeOrb(args, &registry, type);
}

bool OCI_Config::Initialize_BeforeORBInit(const CParamLineArgs& args, ServerType type) {
  return BeforeOrb(args, nullptr, type);
}

bool OCI_Config::Initialize_BeforeBOAInit(const CParamLineArgs& args, const Registry& registry) {
  return BeforeBoa({args, &registry});
}

bool OCI_Config::Initialize_BeforeBOAInit(const CParamLineArgs& args) {
  return BeforeBoa({args, nullptr});
}

bool OCI_Config::Initialize_AfterORBBOAInit(const CParamLineArgs& args, const Registry& registry,
                                            OBObjVar<CORBA_ORB> orb, OBObjVar<CORBA_BOA> boa,
                                            bool fipsOnRequest) {
  return AfterBoth({args, &registry}, orb, boa, fipsOnRequest);
}

bool OCI_Config::Initialize_AfterORBBOAInit(const CParamLineArgs& args, OBObjVar<CORBA_ORB> orb,
                                            OBObjVar<CORBA_BOA> boa, bool fipsOnRequest) {
  return AfterBoth({args, nullptr}, orb, boa, fipsOnRequest);
}

bool OCI_Config::Initialize_AfterORBBOAInit_Server(const CParamLineArgs& args,
                                                   const Registry& registry,
                                                   OBObjVar<CORBA_ORB> orb,
                                                   OBObjVar<CORBA_BOA> boa) {
  return AfterBothInServer({args, &registry}, orb, boa);
}

bool OCI_Config::Initialize_AfterORBBOAInit_Server(const CParamLineArgs& args,
                                                   OBObjVar<CORBA_ORB> orb,
                                                   OBObjVar<CORBA_BOA> boa) {
  return AfterBothInServer({args, nullptr}, orb, boa);
}

}  // namespace Veklibhelper500
