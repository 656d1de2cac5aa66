#include "veklibhelper/discovery/factory_probe.h"

#include "veklibhelper/getclient.h"
#include "veklibhelper/parseior.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;

CORBA_Object_var Limited(const CORBA_Object_var& object, CORBA_ORB* orb, std::int16_t seconds) {
  return SetTimeoutOnRemoteObject(object, OBShare(orb), seconds * 1000);
}

}  // namespace

OBObjVar<ImplServ_QUVAFactory> NarrowFactory(const CORBA_Object_var& object, CORBA_ORB* orb,
                                             std::int16_t seconds) {
  const OBObjVar<ImplServ_QUVAFactory> limited =
      ImplServ_QUVAFactory::_narrow(Limited(object, orb, seconds));
  return limited ? OBUncheckedNarrow<ImplServ_QUVAFactory>(object) : nullptr;
}

bool Exists(const CORBA_Object_var& object, CORBA_ORB* orb, std::int16_t seconds) {
  return !Limited(object, orb, seconds)->_non_existent();
}

bool PingBatch::Add(const ServDesc& server) {
  // A servant of this process needs no ping, and asking for its address would publish it.
  if (m_synchronous || !server.factory || server.factory->_is_local()) return false;

  const CORBA_String_var reference = m_orb->object_to_string(server.factory);
  std::list<CZQSocket::Address> addresses;
  ParseIOR(reference, addresses);

  // The two lists stay in step even if memory runs out.
  m_pings.emplace_back(std::move(addresses));
  try {
    m_servers.push_back(server);
  } catch (...) {
    m_pings.pop_back();
    throw;
  }
  return true;
}

}  // namespace Veklibhelper500
