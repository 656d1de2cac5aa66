#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/base/export.h"
#include "platform/base/string.h"
#include "platform/broker/orb.h"

class ImplServ_QUVAFactory;

namespace Veklibhelper500 {

// An address that the process listens on. The family is 2 (IPv4) or 23 (IPv6).
class IPAddress {
 public:
  IPAddress(Nimbra500::SWCharString host, std::uint16_t port, std::uint32_t family)
      : m_host(std::move(host)), m_port(port), m_family(family) {}

  Nimbra500::SWCharString getHost() const { return m_host; }
  std::uint16_t getPort() const { return m_port; }
  std::uint32_t getFamily() const { return m_family; }

 private:
  Nimbra500::SWCharString m_host;
  std::uint16_t m_port;
  std::uint32_t m_family;
};

// Call these two after the set-up stages, from any thread. They make the adapter listen if it does
// not yet, and raise CORBA_COMM_FAILURE if it cannot.

// Appends one record per acceptor, with the host that references name. False for a nil adapter, or
// if `addresses` is empty afterwards.
VEK_API bool GetBOAHostAndPort(OBObjVar<CORBA_BOA> boa, std::vector<IPAddress>& addresses);

// Sets `addresses` to the IP addresses at which `factory`, a servant, can be reached: its plain
// ones or, failing those, its SSL ones. `host` becomes their canonical name, or empty if they have
// none. False, with both left alone, if there are no addresses.
VEK_API bool GetBOAHostAndPort(OBObjVar<CORBA_BOA> boa, ImplServ_QUVAFactory* factory,
                               Nimbra500::SWCharString& host, std::vector<IPAddress>& addresses);

// Between an IPv4 address and its bytes, most significant first.
VEK_API void ConvertIPAddress(std::uint32_t address, unsigned char bytes[4]);
VEK_API void ConvertIPAddress(const unsigned char bytes[4], std::uint32_t& address);

}  // namespace Veklibhelper500
