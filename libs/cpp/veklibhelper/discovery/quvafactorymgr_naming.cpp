// The manager's connection to the name service.

#include "veklibhelper/discovery/quvafactorymgr_naming.h"

#include <mutex>

#include "veklibhelper/quvafactory.h"
#include "veklibhelper/quvafactorymgr.h"
#include "veklibhelper/server/name_service_loader.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;
using Manager = QUVASimpleFactoryMgr;

constexpr char kTraceSource[] = "quvafactorymgr";

constinit NameServiceLoader g_loader(kTraceSource, "QUVASimpleFactoryMgr::Init");

SWCharString LastError(void* handle) {
  return GetNameServiceError(Manager::m_fn_NS_GetLastError, handle).text;
}

bool Connect(CORBA_ORB* orb, const char16_t* uri, void*& handle, bool forServer) {
  const bool connected = Manager::m_fn_NS_InitNameService(OBShare(orb), &handle, uri, forServer);
  if (!VEK_ASSERT(handle, ReportedAs("FALSE"))) {
    VEK_TRACE(
        "QUVASimpleFactoryMgr::LocateNamingService: Fail to create the nameserver client "
        "manager.\n");
    return false;
  }
  if (!connected) {
    VEK_TRACE("QUVASimpleFactoryMgr::LocateNamingService: Fail to connect to the name server(%s)\n",
              LastError(handle));
  }
  return connected;
}

}  // namespace

constinit CSharedLibrary Manager::m_orvask;
decltype(&NS_Release) Manager::m_fn_NS_Release = nullptr;
decltype(&NS_FindNSItems) Manager::m_fn_NS_FindNSItems = nullptr;
decltype(&NS_CheckValidity) Manager::m_fn_NS_CheckValidity = nullptr;
decltype(&NS_InitNameService) Manager::m_fn_NS_InitNameService = nullptr;
decltype(&NS_GetLastError) Manager::m_fn_NS_GetLastError = nullptr;
decltype(&NS_TermNameService) Manager::m_fn_NS_TermNameService = nullptr;

bool LoadMonitorNameClient() {
  try {
    g_loader.Load(Manager::m_orvask, {{"NS_Release", Manager::m_fn_NS_Release},
                                      {"NS_FindNSItems", Manager::m_fn_NS_FindNSItems},
                                      {"NS_CheckValidity", Manager::m_fn_NS_CheckValidity},
                                      {"NS_InitNameService", Manager::m_fn_NS_InitNameService},
                                      {"NS_GetLastError", Manager::m_fn_NS_GetLastError},
                                      {"NS_TermNameService", Manager::m_fn_NS_TermNameService}});
    return true;
  } catch (const CSharedLibraryException&) {
    return VEK_ASSERT(false, "QUVASimpleFactoryMgr::Init: Fail to load orvask lib %1",
                      GetNameServiceLibraryFileName());
  }
}

NameSearch::NameSearch(void* handle, const ID_Kind_Struct& context, const ID_Kind_Struct& pattern)
    : m_handle(handle) {
  m_succeeded =
      Manager::m_fn_NS_FindNSItems(handle, context, pattern, &m_items, &m_count) && m_items;
}

NameSearch::~NameSearch() {
  if (m_items) Manager::m_fn_NS_Release(&m_items);
}

SWCharString NameSearch::Error() const { return LastError(m_handle); }

bool QUVASimpleFactoryMgr::LocateNamingService(CORBA_ORB* orb, const char16_t* nameServerURI,
                                               void*& handle, bool forServer) {
  if (handle) return true;
  VEK_TRACE("---> Initializing name service ...\n");
  try {
    return LoadMonitorNameClient() && Connect(orb, nameServerURI, handle, forServer);
  } catch (...) {
    VEK_TRACE("ZQWarning: problem initializing name service\n");
    return false;
  }
}

void QUVASimpleFactoryMgr::LocateNamingService() {
  const std::lock_guard lock(m_mainLock);
  if (m_nameServerURI.empty()) return;
  if (LocateNamingService(m_orb, m_nameServerURI.c_str(), m_hNameServer, false)) return;

  VEK_TRACE("Warning: could not locate name service\n");
  // A handle would pass for a connection next time.
  if (m_hNameServer) m_fn_NS_TermNameService(&m_hNameServer);
}

}  // namespace Veklibhelper500
