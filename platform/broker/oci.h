#pragma once

// What the broker tells of its sockets. None of these objects changes, so any thread may use them.
// Every pointer to an object or a sequence is the caller's; texts stay the object's.

#include <string>

#include "platform/broker/ior.h"
#include "platform/broker/object.h"

// Where an acceptor can be reached. The family is 2 (IPv4) or 23 (IPv6).
class VEK_API OCI_AcceptorInfo : public OBLocalObject<OCI_AcceptorInfo> {
 public:
  OCI_AcceptorInfo(std::string host, CORBA_UShort port, CORBA_UShort family)
      : m_host(std::move(host)), m_port(port), m_family(family) {}

  const char* host() const { return m_host.c_str(); }
  CORBA_UShort port() const { return m_port; }
  CORBA_UShort family() const { return m_family; }

 private:
  std::string m_host;
  CORBA_UShort m_port;
  CORBA_UShort m_family;
};

class VEK_API OCI_IIOP_AcceptorInfo
    : public OBLocalObject<OCI_IIOP_AcceptorInfo, OCI_AcceptorInfo> {
 public:
  using OBLocalObject::OBLocalObject;
};

class VEK_API OCI_SSL_AcceptorInfo : public OBLocalObject<OCI_SSL_AcceptorInfo, OCI_AcceptorInfo> {
 public:
  using OBLocalObject::OBLocalObject;
};

// One protocol's listener on one address family.
class VEK_API OCI_Acceptor : public OBLocalObject<OCI_Acceptor> {
 public:
  explicit OCI_Acceptor(OBObjVar<OCI_AcceptorInfo> info) : m_info(std::move(info)) {}

  OCI_AcceptorInfo* get_info() const { return OBShare(m_info.in()); }

  // The profiles that lead to `object` through this acceptor; null unless it is a servant of this
  // process. The question connects it.
  OBVarSeq<IOP_TaggedProfile>* get_local_profiles(const CORBA_Object* object) const;

 private:
  OBObjVar<OCI_AcceptorInfo> m_info;
};

using OCI_AcceptorSeq = OBObjSeq<OCI_Acceptor>;

// See CORBA_BOA::get_acc_registry.
class VEK_API OCI_AccRegistry : public OBLocalObject<OCI_AccRegistry> {
 public:
  // Starts listening, unless the process does already: CORBA_COMM_FAILURE if it cannot.
  OCI_AcceptorSeq* get_acceptors() const;
};

// The far end of a connection. Its host is an address: a dotted quad for any IPv4 peer, else IPv6
// text without brackets.
class VEK_API OCI_TransportInfo : public OBLocalObject<OCI_TransportInfo> {
 public:
  OCI_TransportInfo(std::string remoteHost, CORBA_UShort remotePort)
      : m_remoteHost(std::move(remoteHost)), m_remotePort(remotePort) {}

  const char* remote_host() const { return m_remoteHost.c_str(); }
  CORBA_UShort remote_port() const { return m_remotePort; }

 private:
  std::string m_remoteHost;
  CORBA_UShort m_remotePort;
};

class VEK_API OCI_IIOP_TransportInfo
    : public OBLocalObject<OCI_IIOP_TransportInfo, OCI_TransportInfo> {
 public:
  using OBLocalObject::OBLocalObject;
};

class VEK_API OCI_SSL_TransportInfo
    : public OBLocalObject<OCI_SSL_TransportInfo, OCI_TransportInfo> {
 public:
  using OBLocalObject::OBLocalObject;
};

// The initial reference "OCICurrent".
class VEK_API OCI_Current : public OBLocalObject<OCI_Current> {
 public:
  // The connection over which this thread's current request came in. Nil outside a request, and
  // for one that came over no connection.
  OCI_TransportInfo* get_oci_transport_info() const;
};
