#pragma once

// Ways to find out whether a factory is there. A process that hangs still accepts connections, so
// every question has a time limit; the references that are handed on do not inherit it.

#include <cstddef>
#include <cstdint>

#include "platform/base/socket.h"
#include "platform/broker/orb.h"
#include "veklibhelper/quvafactory_index.h"

namespace Veklibhelper500 {

// `object` as a factory, or nil if it is none. Raises if it does not answer in time.
OBObjVar<ImplServ_QUVAFactory> NarrowFactory(const CORBA_Object_var& object, CORBA_ORB* orb,
                                             std::int16_t seconds);

// Whether the object says that it exists. Raises if it does not answer in time.
bool Exists(const CORBA_Object_var& object, CORBA_ORB* orb, std::int16_t seconds);

// The factories of one pass that are pinged together, so that unreachable ones share one time-out.
class PingBatch {
 public:
  using ServDesc = QUVAFactoryIndex::ServDesc;

  // The batch of a synchronous pass stays empty.
  PingBatch(CORBA_ORB* orb, bool synchronous) : m_orb(orb), m_synchronous(synchronous) {}

  // False if the server is not to be pinged: the caller has to check it now.
  bool Add(const ServDesc& server);

  std::size_t Size() const { return m_servers.size(); }

  // Pings all, and then calls `visit(outcome, server)` for each in the order of adding.
  void Ping(std::int16_t seconds, auto visit) {
    Nimbra500::CZQSocket::ping(m_pings, seconds);
    for (std::size_t i = 0; i < Size(); ++i) visit(m_pings[i], m_servers[i]);
  }

 private:
  CORBA_ORB* const m_orb;
  const bool m_synchronous;
  Nimbra500::ZQArray<Nimbra500::CZQSocket::ServerToPing> m_pings;
  Nimbra500::ZQArray<ServDesc> m_servers;
};

}  // namespace Veklibhelper500
