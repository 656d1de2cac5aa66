/*
 * Builds the process's SSL context from its options and installs it in the plug-in. InitializeFSSL
 * gets the manager first, since the certificates are created through it, then loads the process's
 * own certificate, the trusted ones and the key, and joins them with a trust decider in one
 * context. TrustDecider_impl later judges peers' chains by the trusted list alone.
 */
#include "veklibhelper/orb/ssl_setup.h"

#include <algorithm>

#include "platform/base/clock.h"
#include "platform/base/date_time.h"
#include "platform/base/file_system.h"
#include "platform/base/string_helper.h"
#include "platform/base/trace.h"
#include "veklibhelper/oci_config.h"
#include "veklibhelper/orb/log_events.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;

constexpr char kTraceSource[] = "oci_config";

FSSL_OctetSeq LoadCertificateFile(WideText directory, WideText file) {
  const SWCharString path = MakePath(directory, file);
  try {
    return FSSL_load_file(ToSAnsiString(path).c_str());
  } catch (const CORBA_BAD_PARAM&) {
    throw OCI_Config::Exception_LoadingFile{path, {}};
  }
}

FSSL_CertificateSeq LoadCertificates(const FSSL_Manager& manager, WideText directory,
                                     const ZQArray<SWCharString>& files) {
  FSSL_CertificateSeq certificates;
  // Keeps the order of the files. One that cannot be loaded ends the whole set-up, so there is no
  // partial list.
  for (const SWCharString& file : files) {
    certificates.append(manager.create_certificate(LoadCertificateFile(directory, file)));
  }
  return certificates;
}

// The plug-in reads the key itself, so it gets the file's path.
struct KeyAccess {
  FSSL_OctetSeq path;
  FSSL_OctetSeq passPhrase;
};

KeyAccess LocateKey(const SSLOptions& options) {
  // Without a key option both the path and the pass phrase stay empty.
  if (options.key.empty()) return {};
  const SAnsiString path = ToSAnsiString(MakePath(options.directory, options.key));
  // The path goes over as bytes with a length, without a terminating zero.
  return {FSSL_OctetSeq({reinterpret_cast<const CORBA_Octet*>(path.data()), path.size()}),
          FSSL_string_to_PassPhrase(ToSAnsiString(options.passPhrase).c_str())};
}

SWCharString FormatDate(std::int64_t milliseconds) {
  return SDateTime::FromUnixMilliseconds(milliseconds)
      .Format(u"yyyy-MM-dd HH:mm:ss", STimeZone::TZ_UTC());
}

// Peers refuse such a certificate, each connection failing by itself: the operator hears of it
// once, at start.
void WarnIfOutOfDate(const FSSL_Certificate& certificate, const SSLOptions& options) {
  const std::int64_t now = CalendarMilliseconds();
  // Both ends of the period count as valid. Outside it there is only a warning, and the set-up
  // goes on.
  if (now >= certificate.valid_from() && now <= certificate.valid_until()) return;
  LogSetUpEvent(kLogWarning, SWCharString(u"The SSL certificate ")
                                 << MakePath(options.directory, options.certificate)
                                 << u" is valid from " << FormatDate(certificate.valid_from())
                                 << u" to " << FormatDate(certificate.valid_until())
                                 << u" UTC only, so peers refuse it.");
}

}  // namespace

bool TrustDecider_impl::is_trusted(const FSSL_CertificateSeq& chain) {
  // The length is tested first, because the index of the last certificate would wrap round for an
  // empty chain. With the chain A, B, trusting B is enough, but trusting A alone is not.
  return chain.length() != 0 && std::ranges::any_of(m_trusted, [&](const auto& trusted) {
           return chain[chain.length() - 1]->is_equal(trusted);
         });
}

void InitializeFSSL(CORBA_ORB* orb, CORBA_BOA* boa, const SSLOptions& options) {
  // Set before FSSL_init, so that the property is in place when the manager comes into being.
  OBProperties::instance()->setProperty("ooc.fssl.fips.mode", options.fips ? "true" : "false");

  VEK_TRACE("FSSL initialization");
  int argc = 0;
  const OBObjVar<FSSL_Manager> manager = FSSL_init(orb, boa, argc, nullptr);

  VEK_TRACE("Create certificate");
  const auto chain = LoadCertificates(*manager, options.directory, {options.certificate});
  // The first element exists: exactly one file was asked for, and a failure to load it would have
  // thrown.
  WarnIfOutOfDate(*chain[0], options);

  // Misspelt on purpose: keep it as it is.
  VEK_TRACE("Get trusted certficate chain");
  const auto trusted =
      LoadCertificates(*manager, options.directory, SStrTok(options.trustedCertificates, u";"));

  VEK_TRACE("Get private key");
  const KeyAccess key = LocateKey(options);

  VEK_TRACE("Create trust decider");
  const OBObjVar<FSSL_TrustDecider> decider = new TrustDecider_impl(trusted);

  VEK_TRACE("Create ssl context");
  const FSSL_ContextID context =
      manager->create_context(chain, key.path, key.passPhrase, decider, FSSL_get_RSA_ciphers());

  VEK_TRACE("Set ssl context");
  // Comes last, so an exception in an earlier step leaves the manager without a context from here.
  manager->set_context(context);
}

}  // namespace Veklibhelper500
