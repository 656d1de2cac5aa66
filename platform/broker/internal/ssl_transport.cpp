#include "platform/broker/internal/ssl_transport.h"

#include <mutex>

#include "platform/base/mutex.h"
#include "platform/broker/internal/omni.h"
#include "platform/broker/internal/ssl_settings.h"

// clang-format off
#include <omniORB4/omniInterceptors.h>
#include <omniORB4/omniTransport.h>
#include <omniORB4/giopEndpoint.h>
#include <omniORB4/internal/giopStrand.h>
#include <omniORB4/sslContext.h>
// clang-format on

namespace broker {
namespace {

// The broker's threads outlive the exit handlers, so OpenSSL must not tear itself down in one. Only
// its first initialisation can say so.
[[maybe_unused]] const int kNoTeardown = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);

struct State {
  Nimbra500::Mutex mutex;
  std::shared_ptr<const OBSslSettings> settings VEK_GUARDED_BY(mutex);
  bool hasStarted VEK_GUARDED_BY(mutex) = false;
};

State& TheState() {
  static auto* const state = new State;
  return *state;
}

std::shared_ptr<const OBSslSettings> CurrentSettings() {
  const std::lock_guard lock(TheState().mutex);
  return TheState().settings;
}

// omniORB makes all its connections from one SSL_CTX, which cannot change once it is in use. So the
// settings go to each connection, at the only moment at which we get to see it.
void OnProgress(const SSL* connection, int where, int) {
  if (where & SSL_CB_HANDSHAKE_START) CurrentSettings()->ApplyTo(const_cast<SSL*>(connection));
}

int VerifyPeer(X509_STORE_CTX* check, void*) {
  try {
    return CurrentSettings()->Trusts(check);
  } catch (...) {
    X509_STORE_CTX_set_error(check, X509_V_ERR_APPLICATION_VERIFICATION);
    return false;
  }
}

class Context final : public sslContext {
  void set_supported_versions() override {
    SSL_CTX* const context = get_SSL_CTX();
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_info_callback(context, info_callback = OnProgress);

    // A resumed session would skip the check of the peer.
    SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_num_tickets(context, 0);
    SSL_CTX_set_options(
        context, SSL_OP_NO_TICKET | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
  }

  void set_CA() override { SSL_CTX_set_cert_verify_callback(get_SSL_CTX(), VerifyPeer, nullptr); }
  int set_verify_mode() override { return SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT; }

  // These would read files of omniORB's naming, or set weak parameters.
  void set_certificate() override {}
  void set_privatekey() override {}
  void set_DH() override {}
  void set_ephemeralRSA() override {}
  void seed_PRNG() override {}
};

// omniORB would let one thread read a request while another writes a reply, without a lock, and an
// SSL object does not bear that.
CORBA::Boolean OnAccept(omni::omniInterceptors::serverAcceptConnection_T::info_T& accepted) {
  if (IsSslAddress(accepted.myaddress())) accepted.strand.connection->max_workers(1);
  return true;
}

}  // namespace

void UseSslSettings(std::shared_ptr<const OBSslSettings> settings) {
  State& state = TheState();
  const std::lock_guard lock(state.mutex);
  if (state.hasStarted && !state.settings) {
    throw CORBA_BAD_INV_ORDER("SSL must be set up before the first use of the network");
  }
  state.settings.swap(settings);
}

void PrepareSslTransport() {
  State& state = TheState();
  const std::lock_guard lock(state.mutex);
  state.hasStarted = true;
  if (state.settings && !sslContext::singleton) sslContext::singleton = new Context;
}

void InstallSslHook() { omniORB::getInterceptors()->serverAcceptConnection.add(OnAccept); }

bool HasSslTransport() { return CurrentSettings() != nullptr; }

}  // namespace broker
