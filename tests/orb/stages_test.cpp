/*
 * Checks the three setup stages of the broker, first the choice of transports, then acceptors and
 * host names, and last the SSL files. Options come from the command line, the TXR_CMDLINE variable
 * and the registry, and the results are read back from broker properties, the environment, the
 * logs or the exception thrown. Properties and environment belong to the whole process, so values
 * that one step sets are still there for the next unless they are reset. The ThirdStage fixture
 * starts from options that work, and each test changes some of them.
 */
#include <openssl/x509.h>

#include <cstdlib>
#include <ctime>

#include "fixture.h"
#include "platform/base/environment.h"
#include "platform/base/registry.h"
#include "platform/base/resources.h"
#include "platform/base/server.h"
#include "platform/broker/fssl.h"
#include "platform/broker/iiop.h"
#include "support/certificates.h"
#include "support/fake_resolver.h"
#include "support/own_process.h"
#include "veklibhelper/orb/transport_options.h"

namespace {

using namespace test_support;

// SSL must be set up before the broker first uses the network, and a property, once set, stays.
const OwnProcess kOwnProcess(
    "ThirdStage.*:Stages.TheSslAcceptorTakesThePlainOnesPlaceUnlessItHasItsOwn");
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// Gives one character for each transport: "s4" is SSL and IPv4, and an empty text means none.
std::string Describe(const TransportSettings& settings) {
  return std::string(settings.ssl ? "s" : "") + (settings.ipv4 ? "4" : "") +
         (settings.ipv6 ? "6" : "");
}

// The transports' switches that are off, which are then turned on again.
std::string TakeSwitchedOff() {
  std::string names;
  for (const std::string name :
       {"orb.add_iiop_connector", "fssl.add_fssl_connector", "boa.add_iiop_acceptor",
        "boa.add_iiop_acceptor6", "fssl.add_fssl_acceptor"}) {
    // Keeps the part from the first underscore on, so "orb.add_iiop_connector" becomes
    // "_iiop_connector". The fixed order of the list makes the joined text comparable.
    if (Property("ooc." + name) == "false") names += name.substr(name.find('_'));
    // Cleared even if it was not off, so that the next call sees what was set since this one.
    OBProperties::instance()->setProperty("ooc." + name, "");
  }
  return names;
}

TEST(TransportOptions, TheProtocolAndTheSwitchesChooseTheTransports) {
  // The protocol may be in any case, but the switch may not: "FALSE" leaves IPv6 on. SSL rules out
  // the plain transports even with "-ipv4_server true". Mixed means SSL alone for a server, while
  // a client also keeps the plain one.
  const struct {
    const char16_t* line;
    const char* server;
    const char* client;
  } kCases[] = {
      {u"", "46", "46"},
      {u"-protocol iiop -ipv4_server false -ipv6_server FALSE", "6", "6"},
      {u"-protocol SSL -ipv4_server true", "s", "s"},
      {u"-protocol Mixed -ipv6_server false", "s", "s4"},
  };
  for (const auto& [line, server, client] : kCases) {
    const CParamLineArgs args(line);
    // The null stands for the registry, so the line is the only source given here.
    EXPECT_EQ(Describe(ReadTransportSettings({args, nullptr}, Flavour::kServer)), server);
    EXPECT_EQ(Describe(ReadTransportSettings({args, nullptr}, Flavour::kClient)), client);
  }
}

TEST(Stages, SwitchOffWhatTheFirstSourceWithAnOptionRulesOut) {
  const CompanyRegistry registry(u"Server");
  // Runs the first two stages on the same sources, and then collects and resets the switches, so
  // that each call starts afresh.
  const auto switchedOff = [&](const char16_t* line, OCI_Config::ServerType type) {
    OCI_Config::Initialize_BeforeORBInit(CParamLineArgs(line), registry, type);
    OCI_Config::Initialize_BeforeBOAInit(CParamLineArgs(line), registry);
    return TakeSwitchedOff();
  };
  const std::string plainAcceptors = "_iiop_acceptor_iiop_acceptor6";
  // Drops what earlier code in this process may have switched off.
  TakeSwitchedOff();

  registry.WriteValue(u"CommunicationProtocol", u"ssl");
  EXPECT_EQ(switchedOff(u"", OCI_Config::ServerType_Both), "_iiop_connector" + plainAcceptors);
  // A pure server keeps its plain connector under SSL, where the type that is both loses it.
  EXPECT_EQ(switchedOff(u"", OCI_Config::ServerType_Server), plainAcceptors);
  // The command line goes before the registry: mixed keeps the plain connector that "ssl" turned
  // off above.
  EXPECT_EQ(switchedOff(u"-protocol mixed", OCI_Config::ServerType_Both), plainAcceptors);

  // The variable goes before the command line, so iiop wins over mixed and the SSL transports go.
  // The IPv6 switch is missing from both and still comes from the registry, so sources are
  // searched option by option.
  SEnv::PutEnv(u"TXR_CMDLINE=-protocol iiop -ipv4_server false");
  registry.WriteValue(u"ipv6_server", u"false");
  EXPECT_EQ(switchedOff(u"-protocol mixed", OCI_Config::ServerType_Client),
            "_iiop_connector_fssl_connector" + plainAcceptors + "_fssl_acceptor");
}

TEST(Stages, RegisterTheInterceptorsOfTheServerType) {
  // Has no effect on the first two calls below: this option counts only among the arguments that
  // are passed in.
  SEnv::PutEnv(u"TXR_CMDLINE=-nointerceptors");
  CapturedLog log;
  OCI_Config::Initialize_BeforeORBInit({}, OCI_Config::ServerType_Server);
  OCI_Config::Initialize_BeforeORBInit({}, OCI_Config::ServerType_Client);
  OCI_Config::Initialize_BeforeORBInit(Parse({"-nointerceptors"}), OCI_Config::ServerType_Both);
  EXPECT_THAT(log.Traces(), ElementsAre("oci_config: Registering Server Trace Interceptor",
                                        "oci_config: Registering Client Trace Interceptor",
                                        "oci_config: Not Registering Interceptors."));
}

TEST(Stages, TheSslAcceptorTakesThePlainOnesPlaceUnlessItHasItsOwn) {
  OBProperties::instance()->setProperty("ooc.boa.host", "alpha");
  OBProperties::instance()->setProperty("ooc.boa.port", "1");
  // The SSL acceptor has a port of its own but no host, so one value is kept and the other is
  // taken over.
  OBProperties::instance()->setProperty("ooc.fssl.port", "2");
  OCI_Config::Initialize_BeforeBOAInit(Parse({"-protocol", "mixed"}));
  EXPECT_EQ(Property("ooc.fssl.host"), "alpha");
  EXPECT_EQ(Property("ooc.fssl.port"), "2");
  // What the plain acceptor does not have set is not made up for the SSL one.
  EXPECT_EQ(Property("ooc.fssl.numeric"), "unset");
}

TEST(Stages, WarnOfAHostWhoseNamesResolveDifferently) {
  FakeResolver resolver;
  resolver.SetLocalHostName("db");
  CapturedLog log;
  // Gives the local name and its canonical name their addresses, and empties the log before the
  // stage runs, so that each check sees its own messages alone.
  const auto check = [&](const Arguments& own, const Arguments& canonical) {
    resolver.Add("db", own, "db.example");
    resolver.Add("db.example", canonical);
    log.Clear();
    OCI_Config::Initialize_BeforeBOAInit({});
  };

  // The same addresses in another order are no difference.
  check({"10.0.0.1", "10.0.0.2"}, {"10.0.0.2", "10.0.0.1"});
  EXPECT_THAT(log.Events(), IsEmpty());
  // A name without any address is only traced, whereas lists that differ also raise an event.
  check({"10.0.0.1"}, {});
  EXPECT_TRUE(log.Traced("The canonical name db.example does not map"));
  check({}, {"10.0.0.1"});
  EXPECT_TRUE(log.Traced("The hostName db does not map"));
  check({"10.0.0.1"}, {"10.0.0.1", "10.0.0.2"});
  EXPECT_EQ(log.Events().size(), 1u);

  // Equal in number but not in content, so comparing the counts would not be enough.
  check({"10.0.0.1", "10.0.0.2"}, {"10.0.0.1", "10.0.0.3"});
  // Each address in the message has a blank in front, and the same text goes to the assertion and
  // to the event.
  const SAnsiString message = ToSAnsiString(
      ResourceText(65249, "db.example", "db", " 10.0.0.1 10.0.0.2", " 10.0.0.1 10.0.0.3"));
  EXPECT_THAT(log.Assertions(), ElementsAre(message.c_str()));
  EXPECT_THAT(log.Events(), ElementsAre(message.c_str()));
}

class ThirdStage : public testing::Test {
 protected:
  // Sound options, but for `changes`.
  CParamLineArgs Options(const Arguments& changes = {}) const {
    // The changes stand behind the sound options, and the later of two equal options wins.
    return Parse(folder.Options("ssl", "own", {"own"}) + changes);
  }

  SWCharString PathOf(const char* name) const { return ToSWCharString(folder.PathOf(name)); }

  // The message with which a server refuses to start.
  SWCharString Refusal(const CParamLineArgs& args, const auto&... registry) const {
    // The registry is a parameter pack so that both forms of the call, with and without one, go
    // through here. Only ZQServerException is caught; anything else fails the test.
    try {
      OCI_Config::Initialize_AfterORBBOAInit_Server(args, registry..., orb, boa);
    } catch (const ZQServerException& failure) {
      EXPECT_EQ(failure.errorCode, 3);
      EXPECT_EQ(failure.summary, failure.detail);
      return failure.summary;
    }
    return u"started";
  }

  CertificateFolder folder;
  // Needs the folder above it to exist, since it writes its files there.
  const Identity own = folder.Add("own");
  // Created without the first two stages, so the tests of this fixture run the third on its own.
  const CORBA_ORB_var orb = CORBA_ORB_init();
  const CORBA_BOA_var boa = orb->BOA_init();
};

TEST_F(ThirdStage, EachFaultHasItsOwnError) {
  folder.Add("curve", {.isRsa = false});
  // A readable key without a pass phrase, but of another identity, so it cannot fit the
  // certificate "own".
  folder.Write("curve-clear.key", Identity("other", {.isRsa = false}).EncodeKey());
  folder.Write("junk", "junk");

  // A missing file is named by its full path, and for a list it is the missing item that is named,
  // not the list. The pass phrase file also gives the system's reason. A pass phrase of one blank
  // fails here because own.key is encrypted. Empty items in the list of trusted certificates are
  // skipped, so "own.crt;;" starts.
  const std::pair<Arguments, SWCharString> cases[] = {
      {{"-ssl_mykey_passphrase", "absent"},
       ResourceText(61835, PathOf("absent"), "No such file or directory")},
      {{"-ssl_mycertificate", "absent"}, ResourceText(61835, PathOf("absent"), "")},
      {{"-ssl_trustedcertificate", "own.crt;absent"}, ResourceText(61835, PathOf("absent"), "")},
      {{"-ssl_mycertificate", "junk"}, ResourceText(61838)},
      {{"-ssl_trustedcertificate", "junk"}, ResourceText(61838)},
      {{"-ssl_mykey_passphrase", "junk"}, ResourceText(61836)},
      {{"-ssl_mykey_passphrase", " "}, ResourceText(61836)},
      {{"-ssl_mykey", "absent"}, ResourceText(61836)},
      {{"-ssl_mykey", "curve-clear.key"}, ResourceText(61836)},
      {{"-ssl_mykey"}, ResourceText(61836)},
      {folder.Options("ssl", "curve", {"own"}), ResourceText(61837)},
      {{"-ssl_trustedcertificate", "own.crt;;"}, u"started"},
  };
  for (const auto& [changes, message] : cases) {
    EXPECT_EQ(Refusal(Options(changes)), message) << testing::PrintToString(changes);
  }
  // With only the folder given, the refusal names the certificate as the first option that is
  // missing.
  EXPECT_EQ(Refusal(Parse({"-protocol", "ssl", "-ssl_certdir", "."})),
            ResourceText(61834, "ssl_mycertificate"));
  // The entry point that is not for servers lets the broker's own exception through instead of
  // turning it into a message.
  EXPECT_THROW(OCI_Config::Initialize_AfterORBBOAInit(Options({"-ssl_mykey"}), orb, boa, false),
               FSSL_Manager::BadKey);
}

TEST_F(ThirdStage, WarnsOfItsOwnCertificateOutsideItsDatesAndStartsAllTheSame) {
  // Formats the time as UTC, as the message does; the text stays empty if the time cannot be read.
  const auto shown = [](const ASN1_TIME* time) {
    std::tm fields{};
    char text[32] = {};
    if (ASN1_TIME_to_tm(time, &fields) == 1) {
      std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &fields);
    }
    return std::string(text);
  };
  CapturedLog log;
  EXPECT_EQ(Refusal(Options()), u"started");
  EXPECT_THAT(log.Events(), IsEmpty());

  // One certificate that ended yesterday and one that begins tomorrow; the numbers are days from
  // now.
  for (const IdentityTraits dates : {IdentityTraits{.validFrom = -30, .validUntil = -1},
                                     IdentityTraits{.validFrom = 1, .validUntil = 30}}) {
    log.Clear();
    const Identity dated = folder.Add("dated", dates);
    // Borrowed from `dated`, which therefore has to live until the comparison is done.
    const X509* const certificate = dated.Certificate();
    // The options for "dated" follow those for "own" and override them.
    EXPECT_EQ(Refusal(Options(folder.Options("ssl", "dated", {"own"}))), u"started");
    EXPECT_THAT(
        log.Events(),
        ElementsAre("The SSL certificate " + folder.PathOf("dated.crt") + " is valid from " +
                    shown(X509_get0_notBefore(certificate)) + " to " +
                    shown(X509_get0_notAfter(certificate)) + " UTC only, so peers refuse it."));
  }
}

TEST_F(ThirdStage, ReadsTheRegistryWhereAnEmptyOptionIsMissing) {
  // An unencrypted key in binary form, for the last step, which gives no pass phrase.
  folder.Write("clear.key", own.EncodeKey({}, Encoding::kDer));
  const CompanyRegistry registry(u"Server");
  registry.WriteValue(u"CommunicationProtocol", u"ssl");
  registry.WriteValue(u"SSLCertDirectory", ToSWCharString(folder.Path()));
  registry.WriteValue(u"SSLCertificate", u"own.crt");
  registry.WriteValue(u"SSLTrustCertificate", u"own.crt");
  registry.WriteValue(u"SSLKey", u"own.key");
  registry.WriteValue(u"fips", u"1");
  // The registry has everything but the pass phrase, so the refusal names that option.
  EXPECT_EQ(Refusal({}, registry), ResourceText(61834, "ssl_mykey_passphrase"));
  // A refused start hands nothing on to Java.
  EXPECT_EQ(SEnv::GetEnv(u"TXR_SSL_JVMOPTIONS"), u"");

  registry.WriteValue(u"SSLPassphrase", u"own.pass");
  EXPECT_EQ(Refusal({}, registry), u"started");
  EXPECT_EQ(Property("ooc.fssl.fips.mode"), "false");
  // An option that is given without a value hides the registry's own.key and then counts as
  // missing.
  EXPECT_EQ(Refusal(Parse({"-ssl_mykey"}), registry), ResourceText(61834, "ssl_mykey"));
  // Blanks around a file name are cut off. The blank pass phrase hides the registry's one and
  // means none, which suits the unencrypted key.
  EXPECT_EQ(Refusal(Parse({"-ssl_mykey", " clear.key ", "-ssl_mykey_passphrase", " "}), registry),
            u"started");
}

TEST_F(ThirdStage, HandsTheOptionsToJavaAndNeverShowsThePassPhrase) {
  const std::string files = " -DcertDir=" + folder.Path() +
                            " -DsslCert=own.crt -DtrustedCert=own.crt -DsslKey=own.key"
                            " -Dpassphrase=own.pass";
  CapturedLog log;
  // The last argument is fipsOnRequest. When it is false, FIPS mode goes on without the option,
  // and nothing is traced about it.
  OCI_Config::Initialize_AfterORBBOAInit(Options({"-protocol", "mixed"}), orb, boa, false);
  EXPECT_EQ(Property("ooc.fssl.fips.mode"), "true");
  // Read with getenv because a Java machine in this process or a child of it sees the real
  // environment.
  EXPECT_EQ(std::getenv("TXR_SSL_JVMOPTIONS"), "-Ddrenvik.orb.oci.protocol=mixed" + files);
  EXPECT_FALSE(log.Traced("FIPS"));

  // Now the mode depends on the option, which is present without a value; Java therefore gets an
  // empty "-Dfips=".
  OCI_Config::Initialize_AfterORBBOAInit(Options({"-fips"}), orb, boa, true);
  EXPECT_EQ(Property("ooc.fssl.fips.mode"), "true");
  EXPECT_EQ(std::getenv("TXR_SSL_JVMOPTIONS"),
            "-Ddrenvik.orb.oci.protocol=ssl" + files + " -Dfips=");
  EXPECT_TRUE(log.Traced("SSL FIPS mode is set to on"));
  // What the trace calls the pass phrase is the name of the file that holds it.
  EXPECT_THAT(log.Traces(), testing::Contains(HasSubstr("key=own.key, passphrase=own.pass")));
  EXPECT_FALSE(log.Traced("secret"));
}

// The policy limits the broker to one protocol. It survives only where that is the sole transport
// chosen; under mixed either tag would bar the other transport, so both are lifted.
TEST_F(ThirdStage, LiftsAProtocolPolicyThatBarsAChosenTransport) {
  const struct {
    const char* protocol;
    CORBA_ULong tag;
    bool kept;
  } kCases[] = {
      {"iiop", IOP_TAG_INTERNET_IOP, true},   {"iiop", FSSLIOP_TAG_FREESSL_IOP, false},
      {"ssl", IOP_TAG_INTERNET_IOP, false},   {"ssl", FSSLIOP_TAG_FREESSL_IOP, true},
      {"mixed", IOP_TAG_INTERNET_IOP, false}, {"mixed", FSSLIOP_TAG_FREESSL_IOP, false},
  };
  CORBA_PolicyManager& policies = CORBA_PolicyManager::_OB_instance();
  for (const auto& [protocol, tag, kept] : kCases) {
    // Set anew in each round, because the round before may have removed it.
    policies.set_policy_overrides(Policy(OB_PROTOCOL_POLICY, tag));
    OCI_Config::Initialize_AfterORBBOAInit(Options({"-protocol", protocol}), orb, boa, true);
    // The getter returns a reference that the caller owns, so the _var releases it after the test
    // for null.
    EXPECT_EQ(CORBA_Policy_var(policies.get_policy_override(OB_PROTOCOL_POLICY)) != nullptr, kept)
        << protocol << ", " << tag;
  }
}

}  // namespace
