#include "platform/broker/internal/connectors.h"

#include "platform/broker/iiop.h"
#include "platform/broker/internal/engine.h"
#include "platform/broker/internal/omni.h"
#include "platform/broker/internal/ssl_transport.h"

// clang-format off
#include <omniORB4/omniInterceptors.h>
#include <omniORB4/omniTransport.h>
#include <omniORB4/giopEndpoint.h>
#include <omniORB4/internal/giopStrand.h>
#include <omniORB4/internal/giopStream.h>
// clang-format on

namespace broker {
namespace {

constexpr CORBA_LongLong kAnyProtocol = -1;
constexpr char kRuledOut[] = "the protocol policy rules out the reference's address";

constinit std::atomic<CORBA_LongLong> g_protocol{kAnyProtocol};

bool IsAllowed(std::string_view peerAddress) {
  const CORBA_LongLong required = g_protocol;
  return required == kAnyProtocol ||
         required == (IsSslAddress(peerAddress) ? FSSLIOP_TAG_FREESSL_IOP : IOP_TAG_INTERNET_IOP);
}

CORBA::Boolean OnOpen(omni::omniInterceptors::clientOpenConnection_T::info_T& connection) {
  connection.reject = !IsAllowed(connection.peeraddress());
  connection.why = kRuledOut;
  return true;
}

}  // namespace

std::string ChooseConnectors() {
  const bool plain = !IsSwitchedOff("ooc.orb.add_iiop_connector");
  const bool ssl = HasSslTransport() && !IsSwitchedOff("ooc.fssl.add_fssl_connector");
  if (ssl) return plain ? "* ssl,tcp" : "* ssl";
  return plain ? "* tcp" : "* none";
}

void RequireProtocol(std::optional<IOP_ProfileId> protocol) {
  g_protocol = protocol ? *protocol : kAnyProtocol;
}

void InstallConnectionHook() { omniORB::getInterceptors()->clientOpenConnection.add(OnOpen); }

VEK_HOT void CheckProtocol(cdrStream& request) {
  if (g_protocol == kAnyProtocol) return;
  omni::giopStream* const stream = omni::giopStream::downcast(&request);
  if (stream && stream->strand().connection && !IsAllowed(stream->strand().address->address())) {
    throw CORBA_COMM_FAILURE(kRuledOut);
  }
}

}  // namespace broker
