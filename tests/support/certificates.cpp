#include "support/certificates.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>

namespace test_support {
namespace {

void Check(bool succeeded) {
  if (!succeeded) throw std::runtime_error("OpenSSL failed to make a test certificate");
}

// What `write` puts into the stream that it is given.
std::string Collect(auto write) {
  const std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
  Check(out && write(out.get()));
  char* bytes = nullptr;
  const auto size = static_cast<std::size_t>(BIO_get_mem_data(out.get(), &bytes));
  return {bytes, size};
}

void SetSubject(X509* certificate, const std::string& name) {
  static std::atomic<std::uint64_t> lastSerial;
  const auto* const text = reinterpret_cast<const unsigned char*>(name.c_str());
  Check(ASN1_INTEGER_set_uint64(X509_get_serialNumber(certificate), ++lastSerial));
  Check(X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), "CN", MBSTRING_UTF8, text,
                                   -1, -1, 0));
}

void SetAuthority(X509* certificate, bool isAuthority) {
  BASIC_CONSTRAINTS constraints{isAuthority ? 0xFF : 0, nullptr};
  Check(X509_add1_ext_i2d(certificate, NID_basic_constraints, &constraints, 1, 0) == 1);
}

}  // namespace

Identity::Identity(const std::string& name, const IdentityTraits& traits)
    : m_key(traits.isRsa ? EVP_RSA_gen(2048) : EVP_EC_gen("P-256"), EVP_PKEY_free),
      m_certificate(X509_new(), X509_free) {
  X509* const certificate = Certificate();
  Check(m_key && certificate && X509_set_version(certificate, X509_VERSION_3));
  SetSubject(certificate, name);
  SetAuthority(certificate, traits.isAuthority);
  Check(X509_time_adj_ex(X509_getm_notBefore(certificate), traits.validFrom, 0, nullptr));
  Check(X509_time_adj_ex(X509_getm_notAfter(certificate), traits.validUntil, 0, nullptr));
  Check(X509_set_pubkey(certificate, Key()));

  const Identity& issuer = traits.issuer ? *traits.issuer : *this;
  Check(X509_set_issuer_name(certificate, X509_get_subject_name(issuer.Certificate())));
  Check(X509_sign(certificate, issuer.Key(), EVP_sha256()) > 0);
}

std::string Identity::EncodeCertificate(Encoding encoding) const {
  const auto write = encoding == Encoding::kPem ? PEM_write_bio_X509 : i2d_X509_bio;
  return Collect([&](BIO* out) { return write(out, Certificate()); });
}

std::string Identity::EncodeKey(const std::string& passPhrase, Encoding encoding) const {
  const auto write =
      encoding == Encoding::kPem ? PEM_write_bio_PKCS8PrivateKey : i2d_PKCS8PrivateKey_bio;
  return Collect([&](BIO* out) {
    return write(out, Key(), passPhrase.empty() ? nullptr : EVP_aes_256_cbc(), passPhrase.c_str(),
                 static_cast<int>(passPhrase.size()), nullptr, nullptr);
  });
}

Identity CertificateFolder::Add(const std::string& name, const IdentityTraits& traits,
                                Encoding encoding) const {
  const Identity identity(name, traits);
  const std::string passPhrase = "secret of " + name;
  Write(name + ".crt", identity.EncodeCertificate(encoding));
  Write(name + ".key", identity.EncodeKey(passPhrase, encoding));
  Write(name + ".pass", passPhrase + "\n");
  return identity;
}

std::vector<std::string> CertificateFolder::Options(const std::string& protocol,
                                                    const std::string& name,
                                                    const std::vector<std::string>& trusted) const {
  std::string trustedFiles;
  for (const std::string& peer : trusted) {
    trustedFiles += (trustedFiles.empty() ? "" : ";") + peer + ".crt";
  }
  // clang-format off
  return {"-protocol", protocol,
          "-ssl_certdir", Path(),
          "-ssl_mycertificate", name + ".crt",
          "-ssl_trustedcertificate", trustedFiles,
          "-ssl_mykey", name + ".key",
          "-ssl_mykey_passphrase", name + ".pass"};
  // clang-format on
}

}  // namespace test_support
