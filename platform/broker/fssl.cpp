/*
 * Turns encoded certificates, a key path and a choice of ciphers into TLS settings by way of
 * OpenSSL. A caller makes certificates, passes them as a chain to create_context, and hands the
 * resulting id to set_context on the same manager. Contexts are appended under a mutex and not
 * removed, so an id is an index that holds for the manager's life.
 */
#include "platform/broker/fssl.h"

#include <openssl/err.h>

#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/broker/internal/ssl_settings.h"
#include "platform/broker/internal/ssl_transport.h"

namespace {

// OpenSSL notes each failed attempt in a queue of the thread's. Left there, the notes would make
// the thread's next read from a connection look failed too.
struct ErrorQueueGuard {
  ~ErrorQueueGuard() { ERR_clear_error(); }
};

std::string ToText(const FSSL_OctetSeq& octets) { return {octets.begin(), octets.end()}; }

std::int64_t ToUnixMilliseconds(const ASN1_TIME* time) {
  std::tm fields{};
  // A missing or malformed time gives 0, which a caller cannot tell from the start of 1970.
  if (!time || ASN1_TIME_to_tm(time, &fields) != 1) return 0;
  using namespace std::chrono;
  // std::tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 is January
  // 2024.
  const year_month_day day{year(fields.tm_year + 1900), month(fields.tm_mon + 1),
                           std::chrono::day(fields.tm_mday)};
  const auto moment =
      sys_days(day) + hours(fields.tm_hour) + minutes(fields.tm_min) + seconds(fields.tm_sec);
  return duration_cast<milliseconds>(moment.time_since_epoch()).count();
}

}  // namespace

FSSL_Certificate::~FSSL_Certificate() { X509_free(m_certificate); }

bool FSSL_Certificate::is_equal(const FSSL_Certificate* other) const {
  return other && X509_cmp(m_certificate, other->m_certificate) == 0;
}

std::int64_t FSSL_Certificate::valid_from() const {
  return ToUnixMilliseconds(X509_get0_notBefore(m_certificate));
}

std::int64_t FSSL_Certificate::valid_until() const {
  return ToUnixMilliseconds(X509_get0_notAfter(m_certificate));
}

FSSL_Certificate* FSSL_Manager::create_certificate(const FSSL_OctetSeq& encoded) const {
  const ErrorQueueGuard guard;
  // With no callback given, OpenSSL takes this argument as the pass phrase instead of asking for
  // one on the terminal.
  char noPassPhrase[] = "";
  // DER is tried first. The PEM attempt gets a reader of its own, because the first attempt may
  // already have consumed octets.
  X509* certificate = d2i_X509_bio(broker::ReaderOf(encoded).get(), nullptr);
  if (!certificate) {
    certificate =
        PEM_read_bio_X509(broker::ReaderOf(encoded).get(), nullptr, nullptr, noPassPhrase);
  }
  if (!certificate) throw BadCertificate();
  return new FSSL_Certificate(certificate);
}

FSSL_ContextID FSSL_Manager::create_context(const FSSL_CertificateSeq& chain,
                                            const FSSL_OctetSeq& keyPath,
                                            const FSSL_OctetSeq& passPhrase,
                                            FSSL_TrustDecider* decider,
                                            const FSSL_CipherSeq& ciphers) {
  if (!decider) OBRaiseBadParam("a context needs a trust decider");
  const ErrorQueueGuard guard;
  const bool fips = OBProperties::instance()->getProperty("ooc.fssl.fips.mode") == "true";
  auto settings = std::make_shared<const OBSslSettings>(chain, ToText(keyPath), ToText(passPhrase),
                                                        OBShare(decider), ciphers, fips);
  // The settings are built before the lock is taken, so their construction does not hold up other
  // threads, and a throw from it leaves the list unchanged.
  const std::lock_guard lock(m_mutex);
  m_contexts.push_back(std::move(settings));
  return static_cast<FSSL_ContextID>(m_contexts.size() - 1);
}

void FSSL_Manager::set_context(FSSL_ContextID id) {
  const std::lock_guard lock(m_mutex);
  if (id >= m_contexts.size()) OBRaiseBadParam("no such SSL context");
  broker::UseSslSettings(m_contexts[id]);
}

FSSL_Manager* FSSL_init(CORBA_ORB*, CORBA_BOA*, int&, char**) { return new FSSL_Manager; }

FSSL_OctetSeq FSSL_load_file(const char* path) {
  const broker::Owned<std::FILE, std::fclose> file(std::fopen(path, "rbe"));
  FSSL_OctetSeq content;
  // The octet stays an int until it is compared: 0xFF arrives as 255 and so differs from EOF,
  // which is negative.
  for (int octet; file && (octet = std::fgetc(file.get())) != EOF;) {
    content.append(static_cast<CORBA_Octet>(octet));
  }
  // EOF ends the loop after a read error too, so ferror tells a failed read from a complete file.
  if (!file || std::ferror(file.get())) throw CORBA_BAD_PARAM(std::string("cannot read ") + path);
  return content;
}

FSSL_OctetSeq FSSL_string_to_PassPhrase(const char* text) {
  // The terminating null is left out. The text must not be null, since strlen reads it.
  return FSSL_OctetSeq({reinterpret_cast<const CORBA_Octet*>(text), std::strlen(text)});
}

FSSL_CipherSeq FSSL_get_RSA_ciphers() {
  // Declared before the trial connection, so it is destroyed after it and also clears errors noted
  // while that is freed.
  const ErrorQueueGuard guard;
  const auto trial = broker::MakeTrialConnection();
  FSSL_CipherSeq ids;
  if (!SSL_set_cipher_list(trial.get(), "ECDHE+aRSA+AESGCM:ECDHE+aRSA+CHACHA20")) return ids;

  // The list that comes back has the suites of TLS 1.3 in front.
  const STACK_OF(SSL_CIPHER)* const ciphers = SSL_get_ciphers(trial.get());
  for (int i = 0; i < sk_SSL_CIPHER_num(ciphers); ++i) {
    // The id is the suite's two-octet number in TLS, such as 0x1301 for TLS_AES_128_GCM_SHA256.
    ids.append(SSL_CIPHER_get_protocol_id(sk_SSL_CIPHER_value(ciphers, i)));
  }
  return ids;
}
