#pragma once

#include "platform/broker/fssl.h"
#include "veklibhelper/orb/transport_options.h"

namespace Veklibhelper500 {

// Trusts a chain that ends in one of the given certificates. The plug-in has checked the chain's
// signatures and dates by the time it asks.
class TrustDecider_impl final : public FSSL_TrustDecider {
 public:
  explicit TrustDecider_impl(FSSL_CertificateSeq trusted) : m_trusted(std::move(trusted)) {}

  bool is_trusted(const FSSL_CertificateSeq& chain) override;

 private:
  const FSSL_CertificateSeq m_trusted;
};

// Gives the SSL plug-in the process's identity and the certificates that it trusts. Throws
// Exception_LoadingFile for a certificate that cannot be read, and the exceptions of FSSL_Manager.
void InitializeFSSL(CORBA_ORB* orb, CORBA_BOA* boa, const SSLOptions& options);

}  // namespace Veklibhelper500
