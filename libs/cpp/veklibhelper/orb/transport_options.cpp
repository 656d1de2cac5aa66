/*
 * Works out which transports a process uses and gathers its SSL options. Values come through
 * OptionSources, which asks the environment variable first, then the arguments, then the registry.
 * ReadTransportSettings chooses between SSL and plain IIOP. ReadSSLOptions collects the file
 * names, reads the pass phrase, and exports the result for Java only after that has succeeded.
 */
#include "veklibhelper/orb/transport_options.h"

#include "platform/base/environment.h"
#include "platform/base/file_system.h"
#include "platform/base/trace.h"
#include "veklibhelper/oci_config.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;

constexpr char kTraceSource[] = "oci_config";
constexpr char16_t kJavaOptionsVariable[] = u"TXR_SSL_JVMOPTIONS";

bool IsSwitchedOff(const OptionSources& sources, WideText name) {
  // The option and the registry value share one name. A missing value leaves the family on, as
  // does any text other than "false".
  return sources.Find(name, name).value_or(u"") == u"false";
}

SWCharString ReadPassPhrase(const SSLOptions& options) {
  // No file means an empty pass phrase. White space around the file's text, such as a final line
  // break, is not part of it.
  if (options.passPhraseFile.empty()) return {};
  const SWCharString path = MakePath(options.directory, options.passPhraseFile);
  try {
    return SFile::readString(path).trimmed();
  } catch (const SFileException& failure) {
    throw OCI_Config::Exception_LoadingFile{path, failure.summary()};
  }
}

void ExportJavaSSLOptions(WideText protocol, const SSLOptions& options, bool fipsOptionGiven) {
  // What appears here as the passphrase is the name of its file, and the same holds for the Java
  // option below.
  VEK_TRACE("SSL Options: protocol=%s, dir=%s, cert=%s, cacert=%s, key=%s, passphrase=%s", protocol,
            options.directory, options.certificate, options.trustedCertificates, options.key,
            options.passPhraseFile);
  if (fipsOptionGiven) VEK_TRACE("SSL FIPS mode is set to on");

  SWCharString text;
  text << u"-Ddrenvik.orb.oci.protocol=" << protocol << u" -DcertDir=" << options.directory
       << u" -DsslCert=" << options.certificate << u" -DtrustedCert=" << options.trustedCertificates
       << u" -DsslKey=" << options.key << u" -Dpassphrase=" << options.passPhraseFile;
  if (fipsOptionGiven) text << u" -Dfips=";

  if (!SEnv::GetEnv(kJavaOptionsVariable).equalsNoCase(text)) {
    SEnv::PutEnv(SWCharString(kJavaOptionsVariable) + u'=' + text);
  }
}

}  // namespace

OptionSources::OptionSources(const CParamLineArgs& args, const Registry* registry)
    : m_variable(SEnv::GetEnv(u"TXR_CMDLINE")), m_args(args), m_registry(registry) {}

std::optional<SWCharString> OptionSources::Find(WideText option, WideText valueName) const {
  SWCharString value;
  // An option found here wins even if its value is empty, and then hides the registry's value.
  if (m_variable.Lookup(option, value) || m_args.Lookup(option, value)) return value;
  if (m_registry && !valueName.empty()) value = m_registry->ReadValue(valueName);
  return value.empty() ? std::nullopt : std::optional(value);
}

SWCharString OptionSources::Require(WideText option, WideText valueName) const {
  const std::optional<SWCharString> value = Find(option, valueName);
  // Find gives no empty registry values, so the second test catches an empty value from the
  // variable or the arguments.
  if (!value || (m_registry && value->empty())) {
    throw OCI_Config::Exception_MissingArgument{SWCharString(option)};
  }
  return value->trimmed();
}

TransportSettings ReadTransportSettings(const OptionSources& sources, Flavour flavour) {
  const SWCharString protocol = sources.Find(u"protocol", u"CommunicationProtocol").value_or(u"");
  const bool mixed = protocol.equalsNoCase(u"mixed");

  // "mixed" lets a process call plain servers; it never opens a plain way in.
  if (protocol.equalsNoCase(u"ssl") || (mixed && flavour == Flavour::kServer)) {
    return {.ssl = true, .ipv4 = false, .ipv6 = false};
  }
  return {.ssl = mixed,
          .ipv4 = !IsSwitchedOff(sources, u"ipv4_server"),
          .ipv6 = !IsSwitchedOff(sources, u"ipv6_server")};
}

SSLOptions ReadSSLOptions(const OptionSources& sources, WideText protocol, bool fipsOnRequest) {
  SSLOptions options;
  options.directory = sources.Require(u"ssl_certdir", u"SSLCertDirectory");
  options.certificate = sources.Require(u"ssl_mycertificate", u"SSLCertificate");
  options.trustedCertificates = sources.Require(u"ssl_trustedcertificate", u"SSLTrustCertificate");
  options.key = sources.Require(u"ssl_mykey", u"SSLKey");
  options.passPhraseFile = sources.Require(u"ssl_mykey_passphrase", u"SSLPassphrase");
  // Needs the directory and the file name, so both are set before it.
  options.passPhrase = ReadPassPhrase(options);

  // Being present is what counts: any value turns FIPS on, and the registry is not asked, for want
  // of a value name.
  const bool fipsOptionGiven = sources.Find(u"fips").has_value();
  // With `fipsOnRequest` false the mode is on in any case; with it true, the option decides. Java
  // is told of the option, not of this result.
  options.fips = fipsOptionGiven || !fipsOnRequest;
  ExportJavaSSLOptions(protocol, options, fipsOptionGiven);
  return options;
}

}  // namespace Veklibhelper500
