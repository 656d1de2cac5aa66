// From an entry of the name service, or from an IOR port, to a factory.

#include "idl/CosNaming.h"
#include "veklibhelper/discovery/factory_probe.h"
#include "veklibhelper/discovery/monitor_settings.h"
#include "veklibhelper/discovery/quvafactorymgr_naming.h"
#include "veklibhelper/quvafactorymgr.h"
#include "veklibhelper/server/fetch_ior.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;
using ConnectionFailure = ImplServ_QUVAFactory::connection_failure;

constexpr char kTraceSource[] = "quvafactorymgr";

// The narrow asks the object, which may have fallen silent since the name service's check: it is
// bounded as the discovery's pings are.
bool NarrowNamedObject(const CORBA_Object_var& object, QUVASimpleFactoryMgr::Factory& factory) {
  // A broker failure and an object of another interface both end in false, so the caller sees one
  // outcome and the trace tells them apart.
  try {
    const CORBA_ORB_var orb = CORBA_ORB::_OB_instance();
    factory = NarrowFactory(object, orb, ReadPingSeconds());
    // An empty factory without an exception means that the narrow ran but gave nothing usable,
    // which is why it is traced as a mismatch and not as a system exception.
    if (factory) return true;
    VEK_TRACE("ZQWarning: there is probably a mismatch in the idl\n");
  } catch (const CORBA_SystemException& exception) {
    VEK_TRACE("Warning: Factory::_narrow, CORBA_SystemException \n");
    VEK_TRACE("%1", exception.reason());
  }
  return false;
}

}  // namespace

// Tries the first match of the search and no other: if that entry fails the validity check or the
// narrow, the result is false even when more entries were found. Exceptions from the search or the
// check are left to the `ResolveNS` overloads.
bool QUVASimpleFactoryMgr::ResolveNSHelper(void* handle, const ID_Kind_Struct& context,
                                           const ID_Kind_Struct& pattern, Factory& factory) {
  // The name client must be loaded before the search and before the call through
  // `m_fn_NS_CheckValidity` below. A null handle ends here without trying the load.
  if (!handle || !LoadMonitorNameClient()) return false;

  const NameSearch search(handle, context, pattern);
  // A failed search is traced with its error but does not return here; the emptiness test that
  // follows decides whether there is an entry to go on with.
  if (!search.Succeeded()) {
    VEK_TRACE("QUVASimpleFactoryMgr::ResolveNSHelper: cannot find servers specified by %s:%s(%s)\n",
              pattern.id, pattern.kind, search.Error());
  }
  if (search.Items().empty()) return false;

  // This refers into `search`, so `search` has to stay alive until the narrow is done.
  const CORBA_Object_var& object = search.Items().front().object;
  // The check runs first, so no narrow, which has to wait for the remote object, is spent on an
  // entry that the name service's check refuses.
  return m_fn_NS_CheckValidity(handle, object) && NarrowNamedObject(object, factory);
}

// Turns the naming, system and connection exceptions listed here into false, so a caller can go on
// to another way of finding the factory. A missing name is left untraced, since it is an expected
// answer.
bool QUVASimpleFactoryMgr::ResolveNS(void* handle, const ID_Kind_Struct& context,
                                     const ID_Kind_Struct& pattern, Factory& factory) {
  try {
    return ResolveNSHelper(handle, context, pattern, factory);
  } catch (const CosNaming_NamingContext::NotFound&) {
    // An ordinary miss.
  } catch (const CosNaming_NamingContext::CannotProceed&) {
    VEK_TRACE("ZQWarning: initial service name service: cannot proceed\n");
  } catch (const CosNaming_NamingContext::InvalidName&) {
    VEK_TRACE("ZQWarning: initial service name service: invalid name\n");
  } catch (const CORBA_SystemException& exception) {
    VEK_TRACE("ZQWarning: CORBA_SystemException \n");
    VEK_TRACE("%1", exception.reason());
    VEK_TRACE("[%s:%s]\n", pattern.id, pattern.kind);
  } catch (const ConnectionFailure& failure) {
    VEK_TRACE("ZQWarning: problem retrieving service from QUVAFactory %d %s\n", failure.errNum,
              failure.reason.in());
  }
  return false;
}

// Fills a server description instead of a bare factory. The handlers cover system exceptions and
// connection failures; the naming exceptions that the other overload absorbs go on to the caller.
bool QUVASimpleFactoryMgr::ResolveNS(void* handle, const ID_Kind_Struct& context,
                                     const ID_Kind_Struct& pattern, ServDesc& server) {
  // Set before the lookup, so the description names the server that was asked for even when the
  // result is false.
  server.name = pattern.id;
  try {
    return ResolveNSHelper(handle, context, pattern, server.factory);
  } catch (const CORBA_SystemException& exception) {
    VEK_TRACE("ZQWarning: CORBA_SystemException\n");
    VEK_TRACE("%1", exception.reason());
    VEK_TRACE("%s\n", pattern.id);
  } catch (const ConnectionFailure& failure) {
    VEK_TRACE("ZQWarning: problem retrieving service from QUVAFactory\n");
    VEK_TRACE("%d:: ", failure.errNum);
    VEK_TRACE(" %s\n", failure.reason.in());
  }
  return false;
}

// Fetches the IOR from the host's port, then turns it into a factory. The outputs are filled step
// by step, so some of them can be set although the result is false.
bool QUVASimpleFactoryMgr::ResolveSocketHelper(const HostPort& address, const char16_t* kind,
                                               CORBA_ORB* orb, Factory& factory,
                                               SWCharString& serverName, std::int32_t* result) {
  const FetchedIor fetched = FetchIor(address.host, address.port, kind);
  // Written before the first return, so the caller learns the fetch code on failure too. A null
  // `result` means that the code is not wanted.
  if (result) *result = static_cast<std::int32_t>(fetched.result);
  // With another fetch code the caller's name keeps its old value.
  if (fetched.result == kGetIorOk) serverName = ToSWCharString(fetched.serverName);
  if (!fetched.HasIor()) return false;

  // The broker is first used here, so `orb` must not be null once an IOR has been fetched. The
  // narrow has the same time limit as the one for named objects.
  factory = NarrowFactory(orb->string_to_object(fetched.ior.c_str()), orb, ReadPingSeconds());
  return factory != nullptr;
}

// Lets system exceptions out after tracing them, and turns other exceptions into false. Callers
// that want a plain yes or no must catch `CORBA_SystemException` themselves, as the `ServDesc`
// overload does.
bool QUVASimpleFactoryMgr::ResolveSocket(const HostPort& address, const char16_t* kind,
                                         CORBA_ORB* orb, Factory& factory, SWCharString& serverName,
                                         std::int32_t* result) {
  try {
    if (ResolveSocketHelper(address, kind, orb, factory, serverName, result)) return true;
  } catch (const CORBA_SystemException& exception) {
    VEK_TRACE("ZQWarning: CORBA_SystemException ");
    VEK_TRACE("%1", exception.reason());
    VEK_TRACE("[%s:%s]", address.host, kind);
    throw;
  } catch (...) {
    VEK_TRACE("ZQWarning: QUVASimpleFactoryMgr::ResolveSocket UNKNOWN EXCEPTION ");
    VEK_TRACE("[%s:%s]", address.host, kind);
  }
  // Reached after an ordinary failure and after an unknown exception, but not after a system
  // exception, which has left by the rethrow.
  VEK_TRACE("ZQWarning: ResolveSocket failed!\n");
  return false;
}

// For callers that need neither the server's name nor the fetch code; system exceptions still
// reach them.
bool QUVASimpleFactoryMgr::ResolveSocket(const HostPort& address, const char16_t* kind,
                                         CORBA_ORB* orb, Factory& factory) {
  SWCharString serverName;
  return ResolveSocket(address, kind, orb, factory, serverName, nullptr);
}

// Unlike the overloads it builds on, this one ends system exceptions in false. `server.name` comes
// from the fetched answer, not from the address.
bool QUVASimpleFactoryMgr::ResolveSocket(const HostPort& address, const char16_t* kind,
                                         CORBA_ORB* orb, ServDesc& server) {
  try {
    return ResolveSocket(address, kind, orb, server.factory, server.name, nullptr);
  } catch (const CORBA_SystemException& exception) {
    VEK_TRACE("ZQWarning: CORBA_SystemException ");
    VEK_TRACE("%1", exception.reason());
    return false;
  }
}

}  // namespace Veklibhelper500
