#pragma once

// Certificates and keys for tests that use TLS. They are made afresh by each run; failures throw.

#include <memory>
#include <string>
#include <vector>

#include "support/temp_folder.h"

struct evp_pkey_st;
struct x509_st;

namespace test_support {

enum class Encoding { kPem, kDer };

class Identity;

struct IdentityTraits {
  const Identity* issuer = nullptr;  // Null for a self-signed certificate.
  bool isAuthority = false;
  bool isRsa = true;

  // Days from now.
  int validFrom = -1;
  int validUntil = 30;
};

// A key pair and its certificate.
class Identity {
 public:
  explicit Identity(const std::string& name, const IdentityTraits& traits = {});

  std::string EncodeCertificate(Encoding encoding = Encoding::kPem) const;

  // The private key, in the clear if there is no pass phrase.
  std::string EncodeKey(const std::string& passPhrase = {},
                        Encoding encoding = Encoding::kPem) const;

  // For a test that speaks TLS itself. Both stay this object's.
  x509_st* Certificate() const { return m_certificate.get(); }
  evp_pkey_st* Key() const { return m_key.get(); }

 private:
  std::shared_ptr<evp_pkey_st> m_key;
  std::shared_ptr<x509_st> m_certificate;
};

// A certificate directory as the set-up stages read it.
//
//   CertificateFolder certificates;
//   certificates.Add("server");
//   certificates.Add("client");
//   ChildProcess server(program, certificates.Options("ssl", "server", {"client"}));
class CertificateFolder : public TempFolder {
 public:
  // Writes <name>.crt, the encrypted <name>.key and its pass phrase in <name>.pass.
  Identity Add(const std::string& name, const IdentityTraits& traits = {},
               Encoding encoding = Encoding::kPem) const;

  // The command-line options of a process that is `name` and trusts `trusted`.
  std::vector<std::string> Options(const std::string& protocol, const std::string& name,
                                   const std::vector<std::string>& trusted) const;
};

}  // namespace test_support
