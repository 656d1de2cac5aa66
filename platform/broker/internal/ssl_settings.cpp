/*
 * Turns a certificate chain, a key file and a list of cipher numbers into settings for SSL
 * connections, and judges the chains that peers present. The constructor tries everything on a
 * throwaway connection, so that unusable settings throw there and not in a later handshake.
 * ApplyTo then puts the same settings on a real connection, while Trusts checks how a peer's
 * certificates link up before it asks the trust decider.
 */
#include "platform/broker/internal/ssl_settings.h"

#include "platform/base/int_cast.h"
#include "platform/base/trace.h"

namespace broker {

Owned<BIO, BIO_free> ReaderOf(const FSSL_OctetSeq& octets) {
  // The BIO reads the octets in place, so they must outlive it. OpenSSL refuses a null buffer,
  // which an empty sequence might otherwise give.
  const void* const first = octets.length() != 0 ? static_cast<const void*>(octets.data()) : "";
  Owned<BIO, BIO_free> reader(BIO_new_mem_buf(first, Nimbra500::int_cast<int>(octets.length())));
  if (!reader) throw CORBA_NO_MEMORY();
  return reader;
}

Owned<SSL, SSL_free> MakeTrialConnection() {
  const Owned<SSL_CTX, SSL_CTX_free> context(SSL_CTX_new(TLS_method()));
  // SSL_new takes its own reference to the context, so the connection stays usable after the local
  // one is released.
  Owned<SSL, SSL_free> connection(context ? SSL_new(context.get()) : nullptr);
  if (!connection) throw CORBA_INITIALIZE("OpenSSL cannot be used");
  return connection;
}

}  // namespace broker

namespace {

using broker::Owned;
using Key = Owned<EVP_PKEY, EVP_PKEY_free>;

constexpr char kTraceSource[] = "fssl";

// In TLS 1.3 the suite no longer says how a peer proves who it is; these keep that to RSA.
constexpr char kRsaSignatures[] =
    "RSA-PSS+SHA256:RSA-PSS+SHA384:RSA-PSS+SHA512:RSA+SHA256:RSA+SHA384:RSA+SHA512";
constexpr char kApprovedCurves[] = "P-256:P-384:P-521";

// Null if the file does not give a key. With a pass phrase, even an empty one, OpenSSL never
// prompts.
Key ReadKey(const std::string& path, std::string passPhrase) {
  FSSL_OctetSeq encoded;
  try {
    encoded = FSSL_load_file(path.c_str());
  } catch (const CORBA_BAD_PARAM&) {
    return nullptr;
  }
  // Each attempt needs a fresh reader, since a failed one has already consumed octets. The order
  // is PEM, then PKCS#8 in DER under the pass phrase, then plain DER.
  const auto reader = [&] { return broker::ReaderOf(encoded); };
  Key key(PEM_read_bio_PrivateKey(reader().get(), nullptr, nullptr, passPhrase.data()));
  if (!key) key.reset(d2i_PKCS8PrivateKey_bio(reader().get(), nullptr, nullptr, passPhrase.data()));
  if (!key) key.reset(d2i_PrivateKey_bio(reader().get(), nullptr));
  return key;
}

// TLS 1.3 suites leave the key exchange open, which OpenSSL reports as NID_kx_any.
bool IsTls13(const SSL_CIPHER* cipher) { return SSL_CIPHER_get_kx_nid(cipher) == NID_kx_any; }

// AES, under a key that is agreed rather than sent.
bool IsApproved(const SSL_CIPHER* cipher) {
  // ECDHE-RSA-AES128-GCM-SHA256 passes; AES128-SHA fails because its key exchange is RSA, and
  // TLS_CHACHA20_POLY1305_SHA256 because it is not AES.
  return std::string_view(SSL_CIPHER_get_name(cipher)).find("AES") != std::string_view::npos &&
         SSL_CIPHER_get_kx_nid(cipher) != NID_kx_rsa;
}

// Frees the stack but not its certificates, which still belong to the chain that they came from.
void FreeStack(STACK_OF(X509) * stack) { sk_X509_free(stack); }

FSSL_CertificateSeq Share(const STACK_OF(X509) * stack) {
  FSSL_CertificateSeq chain;
  for (int i = 0; i < sk_X509_num(stack); ++i) {
    // The stack keeps its own reference, so the wrapper needs another. A null stack counts as -1
    // and gives an empty chain.
    X509_up_ref(sk_X509_value(stack, i));
    chain.append(new FSSL_Certificate(sk_X509_value(stack, i)));
  }
  return chain;
}

// Order and length count. If a peer presents leaf, stray, root, the verified chain is leaf, root,
// and the two differ.
bool AreEqual(const FSSL_CertificateSeq& left, const FSSL_CertificateSeq& right) {
  return std::ranges::equal(left, right, [](auto& a, auto& b) { return a->is_equal(b); });
}

// Verifies the presented chain as if its last certificate were trusted. Gives an X509_V_ code.
int VerifyLinks(X509_STORE_CTX* presented, const FSSL_CertificateSeq& chain) {
  const Owned<STACK_OF(X509), FreeStack> anchor(sk_X509_new_null());
  const Owned<X509_STORE_CTX, X509_STORE_CTX_free> check(X509_STORE_CTX_new());
  if (!anchor || !check || !sk_X509_push(anchor.get(), chain[chain.length() - 1]->_OB_native()) ||
      !X509_STORE_CTX_init(check.get(), nullptr, X509_STORE_CTX_get0_cert(presented),
                           X509_STORE_CTX_get0_untrusted(presented))) {
    return X509_V_ERR_OUT_OF_MEM;
  }
  X509_STORE_CTX_set0_trusted_stack(check.get(), anchor.get());
  // Lets the anchor be an intermediate certificate; otherwise only a self-signed one could end the
  // chain.
  X509_STORE_CTX_set_flags(check.get(), X509_V_FLAG_PARTIAL_CHAIN);
  // The new context does not inherit the handshake's demands on key and digest strength, so they
  // are copied.
  X509_VERIFY_PARAM_set_auth_level(
      X509_STORE_CTX_get0_param(check.get()),
      X509_VERIFY_PARAM_get_auth_level(X509_STORE_CTX_get0_param(presented)));

  if (X509_verify_cert(check.get()) != 1) {
    // Keeps a failure from passing as success: should the code still be X509_V_OK, which is 0, the
    // result is X509_V_ERR_UNSPECIFIED, which is 1.
    return std::max(X509_STORE_CTX_get_error(check.get()), X509_V_ERR_UNSPECIFIED);
  }
  // OpenSSL skips certificates that it does not need, but the decider would see them.
  return AreEqual(Share(X509_STORE_CTX_get0_chain(check.get())), chain)
             ? X509_V_OK
             : X509_V_ERR_SUBJECT_ISSUER_MISMATCH;
}

}  // namespace

OBSslSettings::OBSslSettings(FSSL_CertificateSeq chain, const std::string& keyPath,
                             const std::string& passPhrase, OBObjVar<FSSL_TrustDecider> decider,
                             const FSSL_CipherSeq& ciphers, bool fips)
    : m_chain(std::move(chain)),
      m_key(ReadKey(keyPath, passPhrase)),
      m_decider(std::move(decider)),
      m_fips(fips) {
  const auto trial = broker::MakeTrialConnection();
  // Comes before the key check, which reads m_chain[0]: ApplyChain has by then refused an empty
  // chain or a nil certificate.
  if (!ApplyChain(trial.get())) throw FSSL_Manager::BadCertificate();
  if (!m_key || X509_check_private_key(m_chain[0]->_OB_native(), m_key.get()) != 1) {
    throw FSSL_Manager::BadKey();
  }
  ChooseCiphers(ciphers, trial.get());
  // The cipher lists must be filled by now, as ApplyTo fails when both are empty. A key that fits
  // its certificate but is not RSA also ends here, as BadCipher.
  if (!EVP_PKEY_is_a(m_key.get(), "RSA") || !ApplyTo(trial.get())) throw FSSL_Manager::BadCipher();
}

void OBSslSettings::ChooseCiphers(const FSSL_CipherSeq& ciphers, SSL* trial) {
  for (const CORBA_ULong id : ciphers) {
    // The number goes in as two octets, high one first: 0xC02F becomes C0 2F. Larger ids are
    // skipped, or the casts would turn 0x1C02F into the same suite.
    const CORBA_Octet number[] = {static_cast<CORBA_Octet>(id >> 8), static_cast<CORBA_Octet>(id)};
    const SSL_CIPHER* const cipher = id <= 0xFFFF ? SSL_CIPHER_find(trial, number) : nullptr;
    if (!cipher || (m_fips && !IsApproved(cipher))) continue;
    // TLS 1.3 suites name no authentication, so this test would wrongly drop them; kRsaSignatures
    // covers them instead.
    if (!IsTls13(cipher) && SSL_CIPHER_get_auth_nid(cipher) != NID_auth_rsa) continue;

    std::string& list = IsTls13(cipher) ? m_tls13Ciphers : m_tls12Ciphers;
    list.append(list.empty() ? "" : ":").append(SSL_CIPHER_get_name(cipher));
  }
}

bool OBSslSettings::ApplyTo(SSL* connection) const {
  // The key comes last: without it no handshake succeeds.
  return ApplyCiphers(connection) && ApplyChain(connection) &&
         SSL_use_PrivateKey(connection, m_key.get());
}

bool OBSslSettings::ApplyChain(SSL* connection) const {
  if (m_chain.length() == 0 || std::ranges::count(m_chain, nullptr) != 0) return false;
  // The first certificate is the connection's own and the rest are its issuers. Clearing first
  // keeps a second call from adding the issuers twice.
  return SSL_use_certificate(connection, m_chain[0]->_OB_native()) &&
         SSL_clear_chain_certs(connection) &&
         std::all_of(m_chain.begin() + 1, m_chain.end(), [&](const auto& issuer) {
           return SSL_add1_chain_cert(connection, issuer->_OB_native());
         });
}

bool OBSslSettings::ApplyCiphers(SSL* connection) const {
  // The lists decide the versions: with suites of both kinds the range is TLS 1.2 to 1.3, with one
  // kind just that version.
  const bool tls12 = !m_tls12Ciphers.empty();
  const bool tls13 = !m_tls13Ciphers.empty();
  return (tls12 || tls13) &&
         SSL_set_min_proto_version(connection, tls12 ? TLS1_2_VERSION : TLS1_3_VERSION) &&
         SSL_set_max_proto_version(connection, tls13 ? TLS1_3_VERSION : TLS1_2_VERSION) &&
         (!tls12 || SSL_set_cipher_list(connection, m_tls12Ciphers.c_str())) &&
         SSL_set_ciphersuites(connection, m_tls13Ciphers.c_str()) &&
         SSL_set1_sigalgs_list(connection, kRsaSignatures) &&
         (!m_fips || SSL_set1_groups_list(connection, kApprovedCurves));
}

bool OBSslSettings::Trusts(X509_STORE_CTX* check) const {
  const FSSL_CertificateSeq chain = Share(X509_STORE_CTX_get0_untrusted(check));
  int verdict = chain.length() != 0 ? VerifyLinks(check, chain) : X509_V_ERR_UNSPECIFIED;
  // The decider is asked only about a chain whose links hold, and can still refuse it.
  if (verdict == X509_V_OK && !m_decider->is_trusted(chain)) verdict = X509_V_ERR_CERT_UNTRUSTED;

  // Set on success too, because OpenSSL takes the connection's verify result, and the alert after
  // a refusal, from this code.
  X509_STORE_CTX_set_error(check, verdict);
  if (verdict == X509_V_OK) return true;
  VEK_TRACE("Refused an SSL peer: %1", X509_verify_cert_error_string(verdict));
  return false;
}
