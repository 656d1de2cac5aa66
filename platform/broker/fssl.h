#pragma once

// The SSL plug-in: TLS 1.2 or later, with a certificate on both sides. A context must be set before
// the network starts (see orb.h); setting another later holds for new connections.
//
// Properties, besides those of properties.h:
//   ooc.fssl.add_fssl_connector   "false": make no SSL connections
//   ooc.fssl.add_fssl_acceptor    "false": do not listen for SSL
//   ooc.fssl.port, ooc.fssl.host, ooc.fssl.numeric   as ooc.boa.*, for the SSL acceptor
//   ooc.fssl.fips.mode            "true": new contexts keep to approved ciphers and curves

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/mutex.h"
#include "platform/broker/orb.h"

struct x509_st;
class OBSslSettings;

using FSSL_OctetSeq = OBFixSeq<CORBA_Octet>;
using FSSL_CipherSeq = OBFixSeq<CORBA_ULong>;  // The suites' numbers in TLS.
using FSSL_ContextID = CORBA_ULong;

// An X.509 certificate. It never changes.
class VEK_API FSSL_Certificate : public OBLocalObject<FSSL_Certificate> {
 public:
  explicit FSSL_Certificate(x509_st* adopted) : m_certificate(adopted) {}
  ~FSSL_Certificate() override;

  // True for the very same certificate, not merely the same name or key.
  bool is_equal(const FSSL_Certificate* other) const;

  // The first and the last moment of its validity, in milliseconds since 1970 (UTC).
  std::int64_t valid_from() const;
  std::int64_t valid_until() const;

  x509_st* _OB_native() const { return m_certificate; }

 private:
  x509_st* m_certificate;
};

// In a chain, the holder's own certificate comes first.
using FSSL_CertificateSeq = OBObjSeq<FSSL_Certificate>;

class VEK_API FSSL_TrustDecider : public OBLocalObject<FSSL_TrustDecider> {
 public:
  // Called for each new connection, on any thread. The peer holds the key of the first certificate,
  // or the handshake fails; each is within its dates, and signed by the next, which is an
  // authority. Nothing has vouched for the last. An exception refuses the peer.
  virtual bool is_trusted(const FSSL_CertificateSeq& chain) = 0;
};

// Any thread may use it.
class VEK_API FSSL_Manager : public OBLocalObject<FSSL_Manager> {
 public:
  class VEK_API BadCertificate : public OBUserException<BadCertificate> {
   public:
    static constexpr char _OB_id[] = "IDL:FSSL/Manager/BadCertificate:1.0";
  };
  class VEK_API BadKey : public OBUserException<BadKey> {
   public:
    static constexpr char _OB_id[] = "IDL:FSSL/Manager/BadKey:1.0";
  };
  class VEK_API BadCipher : public OBUserException<BadCipher> {
   public:
    static constexpr char _OB_id[] = "IDL:FSSL/Manager/BadCipher:1.0";
  };

  // Reads DER, or the first certificate of a PEM text; else BadCertificate. The caller releases it.
  FSSL_Certificate* create_certificate(const FSSL_OctetSeq& encoded) const;

  // `keyPath` names a DER or PEM file, which is read now. The context keeps the decider. Raises:
  //   BadCertificate   the chain is empty, or too weak to be used
  //   BadKey           the file cannot be read or decrypted, or is not the first certificate's key
  //   BadCipher        none of the ciphers can be used with that key
  FSSL_ContextID create_context(const FSSL_CertificateSeq& chain, const FSSL_OctetSeq& keyPath,
                                const FSSL_OctetSeq& passPhrase, FSSL_TrustDecider* decider,
                                const FSSL_CipherSeq& ciphers);

  // Makes it the process's context, which outlives the manager. Raises CORBA_BAD_PARAM for an id
  // that is not this manager's, and CORBA_BAD_INV_ORDER if the network has started without SSL.
  void set_context(FSSL_ContextID id);

 private:
  // Guards the list of the contexts made here; set_context copies one out under it.
  Nimbra500::Mutex m_mutex;
  std::vector<std::shared_ptr<const OBSslSettings>> m_contexts VEK_GUARDED_BY(m_mutex);
};

// A manager, which the caller releases. The arguments are not used: settings are properties.
VEK_API FSSL_Manager* FSSL_init(CORBA_ORB* orb, CORBA_BOA* boa, int& argc, char** argv);

// Raises CORBA_BAD_PARAM if the file cannot be read.
VEK_API FSSL_OctetSeq FSSL_load_file(const char* path);

VEK_API FSSL_OctetSeq FSSL_string_to_PassPhrase(const char* text);

// The suites in which an RSA certificate proves who the server is, best first: those of TLS 1.3,
// and in TLS 1.2 those that agree a key afresh over elliptic curves (so a stolen key does not open
// recorded traffic) and encrypt with AES-GCM or ChaCha20-Poly1305.
VEK_API FSSL_CipherSeq FSSL_get_RSA_ciphers();
