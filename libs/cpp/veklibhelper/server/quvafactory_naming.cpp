// The factory's entry in the name service.

#include <mutex>

#include "platform/base/resources.h"
#include "platform/base/socks_helpers.h"
#include "veklibhelper/quvafactory.h"
#include "veklibhelper/server/name_service_loader.h"
#include "veklibhelper/server/rebind_thread.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;
using Factory = QUVASimpleFactory;
using FactoryException = QUVASimpleFactoryException;

constexpr char kTraceSource[] = "quvafactory";

constexpr std::int32_t kNamingCategory = 14;
constexpr std::uint32_t kServerEvent = 34200;

constexpr std::uint32_t kNameTakenText = 46304;
constexpr std::uint32_t kUnreachableText = 46309;
constexpr std::uint32_t kBoundText = 46310;
constexpr std::uint32_t kNotBoundText = 46327;
constexpr std::uint32_t kNameInvalidText = 46330;

// Why a first connection failed can take longer to tell than other errors.
constexpr std::uint32_t kConnectErrorCapacity = 2048;

constinit NameServiceLoader g_loader(kTraceSource, "QUVASimpleFactory::startServer");

void Log(std::int32_t level, const SWCharString& text) {
  SLog(level, kNamingCategory, kServerEvent, text);
}

NameServiceError LastError(void* nameServer) {
  return GetNameServiceError(Factory::m_fn_NS_GetLastError, nameServer);
}

bool IsUsable(void* nameServer) { return VEK_ASSERT(g_loader.IsLoaded() && nameServer); }

Factory::BindFactoryResults ClassifyBindError(NS_ErrorCode code) {
  switch (code) {
    case NS_AlreadyBound:
      VEK_TRACE("QUVASimpleFactory::BindFactory: Already bound");
      return Factory::kAlreadyBound;
    case NS_InvalidName:
      VEK_TRACE(
          "QUVASimpleFactory::BindFactory: Invalid name, server infoobject doesn't exist or the "
          "server is not associated with a Zorquel Agent.");
      return Factory::kInvalidName;
    default:
      VEK_TRACE("QUVASimpleFactory::BindFactory: Fail to communicate with nameserver");
      return Factory::kNoCommunication;
  }
}

// A handle that its holder releases.
struct OwnHandle {
  OwnHandle() = default;
  OwnHandle(const OwnHandle&) = delete;
  OwnHandle& operator=(const OwnHandle&) = delete;
  ~OwnHandle() {
    if (value) Factory::m_fn_NS_ReleaseNameService(&value);
  }

  void* value = nullptr;
};

// Null if the client is not loaded, or lacks the function.
decltype(&NS_GetDXNName) FindNameQuery(const char* function) {
  try {
    if (!g_loader.IsLoaded()) return nullptr;
    return Factory::m_orvask.GetFunction<decltype(NS_GetDXNName)>(function);
  } catch (const CSharedLibraryException&) {
    return nullptr;
  }
}

}  // namespace

constinit CSharedLibrary Factory::m_orvask;
decltype(&NS_DuplicateNameService) Factory::m_fn_NS_DuplicateNameService = nullptr;
decltype(&NS_InitNameService) Factory::m_fn_NS_InitNameService = nullptr;
decltype(&NS_GetLastError) Factory::m_fn_NS_GetLastError = nullptr;
decltype(&NS_TermNameService) Factory::m_fn_NS_TermNameService = nullptr;
decltype(&NS_ReleaseNameService) Factory::m_fn_NS_ReleaseNameService = nullptr;
decltype(&NS_Register) Factory::m_fn_NS_Register = nullptr;
decltype(&NS_Unregister) Factory::m_fn_NS_Unregister = nullptr;
decltype(&NS_Reconnect) Factory::m_fn_NS_Reconnect = nullptr;

void QUVASimpleFactory::LoadNameServiceClient() const {
  try {
    g_loader.Load(m_orvask, {{"NS_DuplicateNameService", m_fn_NS_DuplicateNameService},
                             {"NS_InitNameService", m_fn_NS_InitNameService},
                             {"NS_GetLastError", m_fn_NS_GetLastError},
                             {"NS_TermNameService", m_fn_NS_TermNameService},
                             {"NS_ReleaseNameService", m_fn_NS_ReleaseNameService},
                             {"NS_Register", m_fn_NS_Register},
                             {"NS_Unregister", m_fn_NS_Unregister},
                             {"NS_Reconnect", m_fn_NS_Reconnect}});
  } catch (const CSharedLibraryException& exception) {
    VEK_ASSERT(false, "QUVASimpleFactory::startServer: Fail to load orvask lib %1: %2",
               GetNameServiceLibraryFileName(), exception.toString());
    throw FactoryException(FactoryException::ERR_NamingService, m_nameServerAddress, {});
  }
}

void QUVASimpleFactory::BindInNameService() {
  // An earlier start may have seen to the name before it failed over the port.
  if (m_rebindThread && !m_rebindThread->isAlive()) StopRebindThread();
  if (m_ownsName || m_rebindThread) return;

  SWCharString reason;
  BindFactoryResults result = kNoCommunication;
  if (PublishedHandle() || ConnectToNameService(reason)) {
    result = BindFactory(PublishedHandle(), false, m_name.c_str(), m_kind.c_str(),
                         m_parentContextId.c_str(), this);
  }

  switch (result) {
    case kBound:
      VEK_TRACE("successful after bind factory");
      m_ownsName = true;
      return;
    case kNoCommunication:
      Log(kLogError, ResourceText(kUnreachableText, m_nameServerAddress));
      if (!reason.empty()) Log(kLogError, reason);
      VEK_TRACE("QUVASimpleFactory::startServer: cannot connect to name server %1",
                m_nameServerAddress);
      if (PublishedHandle()) StartRebindThread();
      return;
    case kAlreadyBound:
      Log(kLogError, ResourceText(kNotBoundText) + ResourceText(kNameTakenText));
      VEK_TRACE(m_kind);
      break;
    case kInvalidName:
      Log(kLogError, ResourceText(kNotBoundText) + ResourceText(kNameInvalidText));
      VEK_TRACE("QUVASimpleFactory::startServer: cannot bind factory %1 [%2]", m_name, m_kind);
      break;
  }
  m_notReady = true;
  throw FactoryException(FactoryException::ERR_FailBound, m_name, {});
}

// A failure usually leaves a handle too. `reason` is set if there is one for the operator.
bool QUVASimpleFactory::ConnectToNameService(SWCharString& reason) {
  const SWCharString uri = SocksHelpers::MakeURI(m_nameServerRoute, m_nameServerAddress);
  void* handle = nullptr;
  const bool connected = m_fn_NS_InitNameService(m_orb, &handle, uri.c_str(), true);
  if (!VEK_ASSERT(handle, ReportedAs("FALSE"))) {
    VEK_TRACE("QUVASimpleFactory::startServer: Fail to create the nameserver client manager.\n");
    return false;
  }
  {
    const std::lock_guard lock(m_publicationLock);
    m_hNameServer = handle;
  }
  if (!connected) {
    const NameServiceError error =
        GetNameServiceError(m_fn_NS_GetLastError, handle, kConnectErrorCapacity);
    if (error.code == NS_CannotConnect || error.code == NS_InvalidAddress) reason = error.text;
    VEK_TRACE("QUVASimpleFactory::startServer: Fail to connect to the name server(%s)", error.text);
  }
  return connected;
}

void QUVASimpleFactory::StartRebindThread() {
  try {
    const auto thread = MakeRef<QUVASimpleFactoryNSThread>(
        PublishedHandle(), *this,
        QUVASimpleFactoryNSThread::Target{m_name, m_kind, m_parentContextId, m_nameServerRoute,
                                          m_nameServerAddress});
    thread->start();
    m_rebindThread = thread;
  } catch (const std::exception& error) {
    // Out of memory or of threads. The request port can serve all the same.
    VEK_ASSERT(false, "QUVASimpleFactory::startServer: no rebind thread: %1", error.what());
  }
}

void QUVASimpleFactory::StopRebindThread() {
  if (!m_rebindThread) return;
  m_rebindThread->stop();
  VEK_TRACE("ZQHello: waiting for factory register thread to terminate!\n");
  m_rebindThread->join();  // Returns at once on that thread itself.
  m_ownsName = m_rebindThread->HasBound();
  m_rebindThread = nullptr;
}

void* QUVASimpleFactory::PublishedHandle() const {
  const std::lock_guard lock(m_publicationLock);
  return m_hNameServer;
}

void QUVASimpleFactory::LeaveNameService() {
  // Taken out first: from now on nobody else asks through it.
  void* handle = nullptr;
  {
    const std::lock_guard lock(m_publicationLock);
    handle = std::exchange(m_hNameServer, nullptr);
  }
  if (!handle) return;

  // A name that this factory did not get is another server's.
  if (std::exchange(m_ownsName, false)) {
    UnbindFactory(handle, m_name.c_str(), m_kind.c_str(), m_parentContextId.c_str());
  }
  VEK_ASSERT(m_fn_NS_TermNameService(&handle),
             ReportedAs("m_fn_NS_TermNameService ( &m_hNameServer )"));
}

Factory::BindFactoryResults QUVASimpleFactory::BindFactory(void* nameServer, bool,
                                                           const char16_t* name,
                                                           const char16_t* kind,
                                                           const char16_t* parentContextId,
                                                           ImplServ_QUVAFactory* factory) {
  if (!IsUsable(nameServer)) return kNoCommunication;

  if (m_fn_NS_Register(nameServer, {parentContextId, u""}, {name, kind}, OBShare(factory))) {
    Log(kLogInformation, ResourceText(kBoundText, name));
    VEK_TRACE("QUVASimpleFactory::BindFactory: QUVAFactory %1 of kind %2 bound\n", name, kind);
    return kBound;
  }

  VEK_TRACE("QUVASimpleFactory::BindFactory: Fail to register with nameserver");
  const NameServiceError error = LastError(nameServer);
  const BindFactoryResults result = ClassifyBindError(error.code);
  VEK_TRACE("QUVASimpleFactory::BindFactory: Known error registering with name server:  <%1> %2",
            error.text, result);
  return result;
}

bool QUVASimpleFactory::UnbindFactory(void* nameServer, const char16_t* name, const char16_t* kind,
                                      const char16_t* parentContextId) {
  if (!IsUsable(nameServer)) return false;

  NameServiceError error;
  const bool unbound = m_fn_NS_Unregister(nameServer, {parentContextId, u""}, {name, kind});
  if (!unbound) {
    error = LastError(nameServer);
    VEK_TRACE("QUVAFactory %s of kind %s\n", name, kind);
  }

  const bool isWarning =
      error.code == NS_NotFound || error.code == NS_InvalidName || error.code == NS_CannotProceed;
  VEK_TRACE(isWarning ? "ZQWarning: %s\n" : "QUVAInfoserverFactory_impl::UnbindFactory: %s\n",
            error.text);
  return unbound;
}

bool QUVASimpleFactory::getDXNName(SWCharString& name) const {
  if (!AskNameService("getDXNName", "NS_GetDXNName", name)) return false;
  VEK_ASSERT(!name.empty(), "QUVASimpleFactory::getDXNName(): dxnName is empty.");
  return true;
}

bool QUVASimpleFactory::getClusterName(SWCharString& name) const {
  return AskNameService("getClusterName", "NS_GetClusterName", name);
}

bool QUVASimpleFactory::AskNameService(const char* caller, const char* function,
                                       SWCharString& answer) const {
  const auto query = FindNameQuery(function);
  if (!VEK_ASSERT(query, "QUVASimpleFactory::%1: Fail to get %2 function pointer %3", caller,
                  function, GetNameServiceLibraryFileName())) {
    return false;
  }

  // A duplicate of its own, made without asking anybody, so that no start or withdrawal waits for
  // this question, nor this question for them.
  OwnHandle handle;
  {
    const std::lock_guard lock(m_publicationLock);
    if (m_hNameServer) handle.value = m_fn_NS_DuplicateNameService(m_hNameServer);
  }
  if (!IsUsable(handle.value)) return false;

  constexpr std::uint32_t kCapacity = 1024;
  char16_t text[kCapacity] = {};
  const bool answered = query(handle.value, text, kCapacity);
  if (answered) answer = text;
  return VEK_ASSERT(answered, "QUVASimpleFactory::%1() failed %2(%3)", caller, m_nameServerAddress,
                    LastError(handle.value).text);
}

}  // namespace Veklibhelper500
