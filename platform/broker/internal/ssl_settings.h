#pragma once

#include <openssl/ssl.h>

#include <memory>
#include <string>

#include "platform/broker/fssl.h"

namespace broker {

template <auto Free>
struct FreeWith {
  void operator()(auto* object) const { Free(object); }
};

// Owns one of OpenSSL's objects.
template <class T, auto Free>
using Owned = std::unique_ptr<T, FreeWith<Free>>;

// A stream that reads `octets`, which must outlive it.
Owned<BIO, BIO_free> ReaderOf(const FSSL_OctetSeq& octets);

// A connection that is never made: for asking OpenSSL what it knows and accepts.
Owned<SSL, SSL_free> MakeTrialConnection();

}  // namespace broker

// Who this process is to its SSL peers, and whom it trusts. It never changes.
class OBSslSettings {
 public:
  // Raises the exceptions of FSSL_Manager::create_context.
  OBSslSettings(FSSL_CertificateSeq chain, const std::string& keyPath,
                const std::string& passPhrase, OBObjVar<FSSL_TrustDecider> decider,
                const FSSL_CipherSeq& ciphers, bool fips);

  // Prepares a connection for its handshake. False only when OpenSSL runs out of memory.
  bool ApplyTo(SSL* connection) const;

  // Judges the chain that a peer has presented, which `check` holds.
  bool Trusts(X509_STORE_CTX* check) const;

 private:
  void ChooseCiphers(const FSSL_CipherSeq& ciphers, SSL* trial);
  bool ApplyChain(SSL* connection) const;
  bool ApplyCiphers(SSL* connection) const;

  const FSSL_CertificateSeq m_chain;
  const broker::Owned<EVP_PKEY, EVP_PKEY_free> m_key;
  const OBObjVar<FSSL_TrustDecider> m_decider;
  const bool m_fips;

  // Lists of names, in OpenSSL's form. One may be empty.
  std::string m_tls12Ciphers;
  std::string m_tls13Ciphers;
};
