#include "veklibhelper/getclient.h"

#include "platform/base/trace.h"
#include "platform/broker/oci.h"

namespace Veklibhelper500 {
namespace {

constexpr char kTraceSource[] = "getclient";

OBObjVar<OCI_TransportInfo> CurrentTransport(CORBA_ORB& orb) {
  const OBObjVar<OCI_Current> current =
      OCI_Current::_narrow(CORBA_Object_var(orb.resolve_initial_references("OCICurrent")));
  return current ? current->get_oci_transport_info() : nullptr;
}

}  // namespace

bool GetClientIP(CORBA_ORB* orb, Nimbra500::SWCharString& ip, std::uint16_t& port) try {
  if (!orb) return false;
  const OBObjVar<OCI_TransportInfo> transport = CurrentTransport(*orb);
  if (!transport) {
    VEK_TRACE("Client IP address unavailable - if running as DXN this is a problem.");
    return false;
  }
  ip = Nimbra500::ToSWCharString(transport->remote_host());
  port = transport->remote_port();
  return true;
} catch (...) {
  return false;
}

OBObjVar<CORBA_Object> SetTimeoutOnRemoteObject(OBObjVar<CORBA_Object> object,
                                                OBObjVar<CORBA_ORB> orb, std::uint32_t timeout) {
  if (!object || object->_is_local()) return object;
  CORBA_Any milliseconds;
  milliseconds <<= timeout;
  const CORBA_Policy_var policy = orb->create_policy(OB_TIMEOUT_POLICY, milliseconds);
  return object->_set_policy_overrides({policy}, CORBA_ADD_OVERRIDE);
}

}  // namespace Veklibhelper500
