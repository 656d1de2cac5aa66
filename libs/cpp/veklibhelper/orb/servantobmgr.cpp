/*
 * Keeps the CORBA objects that are served under one handle, with the time of their last use, and
 * disconnects them from the ORB on destruction. The object is its own mutex, which guards the list
 * and the time. destroy_services takes no lock itself; the destructor calls it with the lock held.
 */
#include "veklibhelper/servantobmgr.h"

#include <algorithm>
#include <mutex>

#include "platform/base/trace.h"

namespace Veklibhelper500 {
namespace {

using Nimbra500::SDateTime;
using Guard = std::lock_guard<const Uvo1001206::JTCMutex>;

constexpr char kTraceSource[] = "servantobmgr";

// For "0x%x", which wants digits alone.
std::uintptr_t AddressOf(const CORBA_Object* object) {
  return reinterpret_cast<std::uintptr_t>(object);
}

}  // namespace

ServantObMgr::ServantObMgr(OBObjVar<CORBA_ORB> orb, const Nimbra500::SWCharString& handle)
    : m_orb(std::move(orb)), m_handle(handle), m_lastUse(SDateTime::GetCurrentDateTime()) {}

ServantObMgr::~ServantObMgr() {
  const Guard guard(*this);
  // destroy_services stops at the first exception, with the failing servant still at the front.
  // Dropping that one and calling again makes progress: if B fails in A, B, C, the first call
  // disconnects A, B is dropped, and the second call disconnects C.
  while (!m_services.empty()) {
    try {
      ServantObMgr::destroy_services();
    } catch (...) {
      // The one that could not be disconnected must not keep the others connected.
      m_services.pop_front();
    }
  }
  VEK_TRACE("*** Destroying ServantObMgr(%s)\n", m_handle);
}

SDateTime ServantObMgr::get_last_ts() const {
  const Guard guard(*this);
  // The result is copied before the guard releases the mutex.
  return m_lastUse;
}

void ServantObMgr::update_ts(const SDateTime& lastUse) {
  const Guard guard(*this);
  m_lastUse = lastUse;
}

void ServantObMgr::add_service(OBObjVar<CORBA_Object> service) {
  const Guard guard(*this);
  // The service is appended before the check, so a null entry can be in the list; destroy_services
  // skips such entries.
  m_services.push_back(service);
  if (!VEK_ASSERT(service)) return;
  VEK_TRACE(
      "ServantObMgr::add_service(%s): service(0x%x) of (%s) added to the list. refcount of %d\n",
      m_handle, AddressOf(service), service->_OB_typeId(), service->_OB_getRef());
}

bool ServantObMgr::remove_service(CORBA_Object* service) {
  // The list's reference may be the last, so it goes only after the trace and the lock.
  CORBA_Object_var removed;

  const Guard guard(*this);
  if (service) {
    VEK_TRACE("ServantObMgr::remove_service(%s) before: service(0x%x) of (%s) has refcount of %d\n",
              m_handle, AddressOf(service), service->_OB_typeId(), service->_OB_getRef());
  }
  // Compares pointers and takes the first match, so a service that was added twice needs two
  // calls.
  const auto entry = std::ranges::find(m_services, service, &CORBA_Object_var::in);
  const bool found = entry != m_services.end();
  if (found) {
    removed = std::move(*entry);
    m_services.erase(entry);
  }
  if (service) {
    // `removed` still holds the list's reference here, so a successful removal takes one off the
    // count: 3 is printed as 2.
    VEK_TRACE(
        "ServantObMgr::remove_service(%s) after: service(0x%x) of (%s) has refcount of %d. cleanup "
        "succeeded=%d\n",
        m_handle, AddressOf(service), service->_OB_typeId(), service->_OB_getRef() - found, found);
  }
  return found;
}

void ServantObMgr::destroy_services() {
  while (!m_services.empty()) {
    // This reference keeps the servant alive for the trace after the pop, and is the one that the
    // trace expects to remain.
    const CORBA_Object_var servant = m_services.front();
    if (!VEK_ASSERT(servant, Nimbra500::ReportedAs("!CORBA_is_nil( tmpObj )"))) {
      m_services.pop_front();
      continue;
    }
    VEK_TRACE("ServantObMgr::destroy_services(%s): tmpObj (0x%x) of (%s) has refcount of %d\n",
              m_handle, AddressOf(servant), servant->_OB_typeId(), servant->_OB_getRef());
    // Must come before the pop: if it throws, the servant stays at the front, where the
    // destructor's loop expects it.
    m_orb->disconnect(servant);
    m_services.pop_front();
    VEK_TRACE(
        "ServantObMgr::destroy_services(%s): tmpObj (0x%x) of (%s) has refcount of %d.. should be "
        "1...\n",
        m_handle, AddressOf(servant), servant->_OB_typeId(), servant->_OB_getRef());
  }
}

}  // namespace Veklibhelper500
