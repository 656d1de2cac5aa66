#include "vekframework/ServiceKey.h"

#include "vekframework/services/ManagedSession.h"

namespace Veklibhelper500 {

ServiceKey::ServiceKey(const Text& id, const Text& svc, const Text& server, const Text& dxn,
                       const Text& uri, int group, int groupMode, const Text& kind,
                       const Text& criteria)
    : m_fields{id, svc, server, dxn, uri, group, groupMode, kind, criteria} {}

ServiceKey::ServiceKey(const ManagedServicePtr& service) : ServiceKey(service->getSession()) {
  MRWLockHelper<ManagedService> guard(service.Get());
  guard.lock();
  const ServerSpecPtr spec = service->getSvr();
  *this =
      ServiceKey(service->getID(), service->getSvc(), spec->getName(), m_fields.dxn, m_fields.uri,
                 spec->getGroup(), spec->getGroupMode(), spec->getKind(), spec->getCriteria());
}

ServiceKey::ServiceKey(const SessionPtr& session) {
  const ManagedSession::Logon logon = session->GetLogon();
  m_fields.dxn = logon.dxn;
  m_fields.uri = logon.uri;
}

}  // namespace Veklibhelper500
