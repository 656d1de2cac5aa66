// The manager's life cycle and settings.

#include "veklibhelper/quvafactorymgr.h"

#include <mutex>
#include <new>
#include <utility>

#include "platform/base/socks_helpers.h"
#include "veklibhelper/discovery/monitor_settings.h"
#include "veklibhelper/discovery/quvafactorymgr_naming.h"
#include "veklibhelper/quvafactorymgr_thread.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;
using FactoryException = QUVASimpleFactoryException;

constexpr char kTraceSource[] = "quvafactorymgr";

constexpr char kIdentity[] =
    "%1: m_kind[%2], m_nameServerURI[%3], m_targetContextName[%4], m_Name[%5]";

// What may be shown of a URI: its route can hold a password.
SWCharString AddressOf(const SWCharString& uri) {
  SWCharString route, address;
  SocksHelpers::SplitURI(uri, route, address);
  return address;
}

}  // namespace

QUVASimpleFactoryMgr::QUVASimpleFactoryMgr(CORBA_ORB* orb, const SWCharString& kind,
                                           const SWCharString& nameServerURI,
                                           const SWCharString& targetContextName,
                                           const SWCharString& name)
    : m_Name(name),
      m_kind(kind),
      m_orb(OBShare(orb)),
      m_nameServerURI(nameServerURI),
      m_targetContextName(targetContextName.lowerCased()),
      m_pingSeconds(kDefaultPingSeconds) {
  if (m_targetContextName.equalsNoCase(MORVETH_VEK_SERVER_PREFIX)) {
    VEK_TRACE(
        "WARNING!!! Using the MORVETH_VEK_SERVER_PREFIX as the root context will cause slow "
        "response time for server searching.  Try to narrow down the search as done in "
        "WBK/EventServer/etc...");
  }
  VEK_TRACE(kIdentity, "QUVASimpleFactoryMgr::QUVASimpleFactoryMgr()", m_kind,
            AddressOf(m_nameServerURI), m_targetContextName, m_Name);
}

QUVASimpleFactoryMgr::~QUVASimpleFactoryMgr() {
  VEK_TRACE(kIdentity, "Entering QUVASimpleFactoryMgr::~QUVASimpleFactoryMgr()", m_kind,
            AddressOf(m_nameServerURI), m_targetContextName, m_Name);
  QUVASimpleFactoryMgr::Stop();
  VEK_TRACE(kIdentity, "Exiting QUVASimpleFactoryMgr::~QUVASimpleFactoryMgr()", m_kind,
            AddressOf(m_nameServerURI), m_targetContextName, m_Name);
}

void QUVASimpleFactoryMgr::Start(ListenerPtr listener) {
  {
    const std::lock_guard lock(m_mainLock);
    m_listener = std::move(listener);
  }
  Init();
}

void QUVASimpleFactoryMgr::Init() {
  if (!LoadMonitorNameClient()) {
    throw FactoryException(FactoryException::ERR_NamingService, AddressOf(m_nameServerURI), {});
  }
  {
    const std::lock_guard lock(m_mainLock);
    LocateNamingService();
    m_pingSeconds = ReadPingSeconds();
    VEK_TRACE("QUVASimpleFactoryMgr::Init: non_existent timeout is %1", m_pingSeconds);
    if (!FindNewServers(false)) VEK_TRACE("ZQWarning: could not find any servers.\n");
  }
  StartServerMonitoringThread();
}

void QUVASimpleFactoryMgr::StartServerMonitoringThread() {
  const std::lock_guard lock(m_threadLock);
  if (!VEK_ASSERT(!m_hThread)) return;
  try {
    const auto thread = MakeRef<QUVASimpleFactoryMgrThread>(*this);
    thread->start();
    m_hThread = thread;
  } catch (const std::bad_alloc&) {
    throw FactoryException(FactoryException::ERR_Memory, {}, {});
  } catch (const Uvo1001206::JTCSystemCallException& error) {
    throw FactoryException(FactoryException::ERR_Threads, {}, ToSWCharString(error.getMessage()));
  }
}

void QUVASimpleFactoryMgr::Stop() {
  StopServerMonitoringThread();

  const std::lock_guard lock(m_mainLock);
  if (m_hNameServer) m_fn_NS_TermNameService(&m_hNameServer);
  m_listener = nullptr;
}

void QUVASimpleFactoryMgr::StopServerMonitoringThread() {
  // Joined without the lock, which a listener on that thread may ask for.
  std::unique_lock lock(m_threadLock);
  const auto thread = std::exchange(m_hThread, nullptr);
  lock.unlock();
  if (!thread) return;

  VEK_TRACE("waiting for QUVASimpleFactoryMgr <%1> to terminate", m_Name);
  thread->stop();
  // Giving up is no option: the thread uses this object. All of its remote calls have a limit.
  thread->join();
  VEK_TRACE("QUVASimpleFactoryMgr <%1> terminated", m_Name);
}

void QUVASimpleFactoryMgr::RefreshServers() {
  const std::lock_guard lock(m_threadLock);
  if (m_hThread) m_hThread->doWorkNow();
}

void QUVASimpleFactoryMgr::SetRefreshServerTimer(std::int32_t milliseconds) {
  const std::lock_guard lock(m_threadLock);
  if (m_hThread) m_hThread->set_sleeping_interval(milliseconds);
}

void QUVASimpleFactoryMgr::SetMachPorts(const SWCharString& host, const Ports& ports) {
  const std::lock_guard lock(m_portsLock);
  m_portsByHost[host] = ports;
}

void QUVASimpleFactoryMgr::SetMachPorts(const PortsByHost& portsByHost) {
  const std::lock_guard lock(m_portsLock);
  m_portsByHost = portsByHost;
}

std::int32_t QUVASimpleFactoryMgr::GetNumKnownServers() const {
  const std::lock_guard lock(m_mainLock);
  ZQArray<SWCharString> names;
  m_index.GetServers(names);
  return static_cast<std::int32_t>(names.size());
}

}  // namespace Veklibhelper500
