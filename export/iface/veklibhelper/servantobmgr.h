#pragma once

#include <list>

#include "platform/base/date_time.h"
#include "platform/base/export.h"
#include "platform/base/ref_count.h"
#include "platform/base/string.h"
#include "platform/broker/orb.h"
#include "platform/threads/monitor.h"

namespace Veklibhelper500 {

// The servants that were made under one handle, so that they can be disconnected together, and the
// time of the handle's last use. Its last release disconnects those still listed. It is its own
// lock, which is not re-entrant: every operation takes it but `get_Handle` and `destroy_services`.
class VEK_API ServantObMgr : public Uvo1001206::JTCMutex, public Nimbra500::CRefCount {
 public:
  ServantObMgr(OBObjVar<CORBA_ORB> orb, const Nimbra500::SWCharString& handle);

  Nimbra500::SWCharString get_Handle() const { return m_handle; }

  // At first, the time of construction.
  Nimbra500::SDateTime get_last_ts() const;
  void update_ts(const Nimbra500::SDateTime& lastUse);

  // Each addition is an entry of its own, and holds a reference.
  void add_service(OBObjVar<CORBA_Object> service);

  // Drops the first entry for `service`, without disconnecting it. False if there is none.
  bool remove_service(CORBA_Object* service);

  // Disconnects and drops every servant, in order of addition. The caller holds the lock, or is the
  // only user. If the broker throws, that servant and the later ones stay listed.
  virtual void destroy_services();

 protected:
  ~ServantObMgr() override;

 private:
  OBObjVar<CORBA_ORB> m_orb;
  const Nimbra500::SWCharString m_handle;
  Nimbra500::SDateTime m_lastUse;
  std::list<OBObjVar<CORBA_Object>> m_services;
};

}  // namespace Veklibhelper500
