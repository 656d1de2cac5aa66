#include "veklibhelper/boametrics.h"

#include "idl/ImplServ.h"
#include "platform/base/socket.h"
#include "platform/base/trace.h"
#include "platform/broker/oci.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;

constexpr char kTraceSource[] = "boametrics";

// Null if the adapter has no list of them.
OBSeqVar<OCI_AcceptorSeq> AcceptorsOf(const CORBA_BOA* boa) {
  const OBObjVar<OCI_AccRegistry> registry = boa ? boa->get_acc_registry() : nullptr;
  return registry ? registry->get_acceptors() : nullptr;
}

// False if the acceptor is of another kind.
template <class Kind>
bool AppendAddress(const OCI_Acceptor& acceptor, std::vector<IPAddress>& addresses) {
  const OBObjVar<Kind> info = Kind::_narrow(OBObjVar<OCI_AcceptorInfo>(acceptor.get_info()));
  if (info) addresses.emplace_back(ToSWCharString(info->host()), info->port(), info->family());
  return info != nullptr;
}

template <class Kind>
std::vector<IPAddress> AddressesServing(const CORBA_BOA* boa, const CORBA_Object* object) {
  std::vector<IPAddress> addresses;
  const OBSeqVar<OCI_AcceptorSeq> acceptors = object ? AcceptorsOf(boa) : nullptr;
  if (!acceptors) return addresses;
  for (const OCI_Acceptor* acceptor : *acceptors) {
    const OBSeqVar<OBVarSeq<IOP_TaggedProfile>> profiles = acceptor->get_local_profiles(object);
    if (profiles) AppendAddress<Kind>(*acceptor, addresses);
  }
  return addresses;
}

}  // namespace

bool GetBOAHostAndPort(OBObjVar<CORBA_BOA> boa, std::vector<IPAddress>& addresses) {
  const OBSeqVar<OCI_AcceptorSeq> acceptors = AcceptorsOf(boa);
  if (!acceptors) return false;
  for (const OCI_Acceptor* acceptor : *acceptors) {
    const bool isKnown = AppendAddress<OCI_IIOP_AcceptorInfo>(*acceptor, addresses) ||
                         AppendAddress<OCI_SSL_AcceptorInfo>(*acceptor, addresses);
    VEK_ASSERT(isKnown, ReportedAs("false"),
               "How is this server bound to the orb?  It is using an acceptor we don't recognize.");
  }
  return !addresses.empty();
}

bool GetBOAHostAndPort(OBObjVar<CORBA_BOA> boa, ImplServ_QUVAFactory* factory, SWCharString& host,
                       std::vector<IPAddress>& addresses) {
  std::vector<IPAddress> serving = AddressesServing<OCI_IIOP_AcceptorInfo>(boa, factory);
  if (serving.empty()) serving = AddressesServing<OCI_SSL_AcceptorInfo>(boa, factory);
  if (!VEK_ASSERT(!serving.empty(), ReportedAs("false"),
                  "How is this server bound to the orb?  There isn't an acceptor for it.")) {
    return false;
  }

  SWCharString canonicalName;
  std::vector<IPAddress> resolved;
  for (const IPAddress& place : serving) {
    ZQArray<SWCharString> ips;
    CZQSocket::getipaddresses(place.getHost(), ips, static_cast<std::uint16_t>(place.getFamily()));
    if (canonicalName.empty()) CZQSocket::getcanonicalname(place.getHost(), canonicalName);
    for (const SWCharString& ip : ips)
      resolved.emplace_back(ip, place.getPort(), place.getFamily());
  }
  if (resolved.empty()) return false;

  addresses = std::move(resolved);
  host = canonicalName;
  return true;
}

void ConvertIPAddress(std::uint32_t address, unsigned char bytes[4]) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(address >> (24 - 8 * i));
}

void ConvertIPAddress(const unsigned char bytes[4], std::uint32_t& address) {
  address = 0;
  for (int i = 0; i < 4; ++i) address = address << 8 | bytes[i];
}

}  // namespace Veklibhelper500
