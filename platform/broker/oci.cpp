#include "platform/broker/oci.h"

#include "platform/broker/internal/adapter.h"
#include "platform/broker/internal/binding.h"
#include "platform/broker/internal/interception.h"
#include "platform/broker/skeleton.h"

namespace {

OBObjVar<OCI_AcceptorInfo> Describe(const broker::Endpoint& place) {
  if (place.IsSsl()) return new OCI_SSL_AcceptorInfo(place.host, place.port, place.family);
  return new OCI_IIOP_AcceptorInfo(place.host, place.port, place.family);
}

// A socket of both families shows an IPv4 peer under an IPv6 prefix.
std::string Unmapped(const std::string& address) {
  constexpr std::string_view kPrefix = "::ffff:";
  const bool isMapped = address.starts_with(kPrefix) && address.find('.') != std::string::npos;
  return isMapped ? address.substr(kPrefix.size()) : address;
}

}  // namespace

OBVarSeq<IOP_TaggedProfile>* OCI_Acceptor::get_local_profiles(const CORBA_Object* object) const {
  // Every acceptor serves every servant.
  if (!dynamic_cast<const CORBA_Object_skel*>(object)) return nullptr;
  return new OBVarSeq<IOP_TaggedProfile>(object->_OB_binding()->Ior().profiles);
}

OCI_AcceptorSeq* OCI_AccRegistry::get_acceptors() const {
  OCI_AcceptorSeq acceptors;
  for (const broker::Endpoint& place : broker::ListeningAddresses()) {
    acceptors.append(new OCI_Acceptor(Describe(place)));
  }
  return new OCI_AcceptorSeq(std::move(acceptors));
}

OCI_TransportInfo* OCI_Current::get_oci_transport_info() const {
  const char* const address = broker::CurrentPeerAddress();
  const auto peer = broker::Endpoint::Parse(address ? address : "");
  if (!peer) return nullptr;
  if (peer->IsSsl()) return new OCI_SSL_TransportInfo(Unmapped(peer->host), peer->port);
  return new OCI_IIOP_TransportInfo(Unmapped(peer->host), peer->port);
}
