// The manager's start and end, and the operations that it hands on to its parts.

#include "vekframework/services/ServiceMgr.h"

#include "platform/base/number_text.h"
#include "platform/base/trace.h"
#include "vekframework/ManagedService.h"
#include "vekframework/core/framework_errors.h"
#include "vekframework/core/session_id_mask.h"

using namespace Nimbra500;
using Uvo1001206::JTCHandleT;

namespace Veklibhelper500 {
namespace {

constexpr char kTraceSource[] = "ServiceMgr";

constexpr OwnedLock::Texts kLockTexts = {kTraceSource, "lock(): this should never happen",
                                         "lockModify(): this should never happen, details: %1",
                                         "releaseLock(): this should never happen, details: %1"};

constexpr std::uint32_t kScannerInterval = 120000;

bool WantsScanner(const CParamLineArgs& args) {
  SWCharString text;
  std::int16_t value = 0;
  return args.Lookup(u"activescanner", text) && StringConvToInteger(text, value) && value != 0;
}

}  // namespace

ServiceMgr::ServiceMgr(CParamLineArgs args) : m_args(std::move(args)), m_cacheLock(kLockTexts) {}

ServiceMgr::~ServiceMgr() {
  stopActiveScanner();
  m_controller = nullptr;
  if (m_sessions) m_sessions->Close();
  shutdown();
}

bool ServiceMgr::init() {
  try {
    m_sessions = MakeRef<ManagedSessions>(this);
    m_controller = MakeRef<ServerController>(this);
    m_broker = OpenClientBroker();
    return StartScannerIfWanted();
  } catch (const std::bad_alloc&) {
    VEK_ASSERT(false, "Out of memory");
  } catch (const VEKFrameworkException&) {
    VEK_ASSERT(false, "Out of memory");  // The only one that a new controller throws.
  } catch (const CORBA_SystemException& failure) {
    OBPrintException(failure);
  } catch (...) {
    // Misspelt on purpose: keep it as it is.
    VEK_TRACE("Unkown exception has occurred when Initialize ServiceMgr");
  }
  return false;
}

// The broker's threads serve the whole process, so there are none to end here.
void ServiceMgr::shutdown() {
  m_broker.boa = nullptr;
  m_broker.orb = nullptr;
}

// ---- Keep-alive.

bool ServiceMgr::StartScannerIfWanted() {
  if (!WantsScanner(m_args)) return true;
  try {
    const auto scanner = MakeRef<ActiveScanner>(this, kScannerInterval);
    const std::lock_guard guard(m_scannerMutex);
    scanner->start();
    m_activeScanner = scanner;
    return true;
  } catch (const std::exception&) {
    VEK_ASSERT(m_activeScanner);
    VEK_TRACE("Failed to create the active scanner thread.");
    return false;
  }
}

JTCHandleT<ActiveScanner> ServiceMgr::Scanner() const {
  const std::lock_guard guard(m_scannerMutex);
  return m_activeScanner;
}

void ServiceMgr::stopActiveScanner() {
  const JTCHandleT<ActiveScanner> scanner = Scanner();
  if (!scanner) return;

  scanner->stop();
  try {
    scanner->join();
  } catch (...) {
    VEK_ASSERT(0, "rptmgr: join failed\n");
  }
  const std::lock_guard guard(m_scannerMutex);
  m_activeScanner = nullptr;
}

void ServiceMgr::pulse(bool fromScanner) {
  if (!fromScanner) {
    const JTCHandleT<ActiveScanner> scanner = Scanner();
    if (scanner && scanner->isAlive()) return;
  }
  m_sessions->pulse(fromScanner);
}

void ServiceMgr::manageCache(bool fromScanner) {
  m_controller->manageCache(fromScanner);
  SweepSilences();
}
void ServiceMgr::pingServers() { m_controller->pingServers(); }

void ServiceMgr::pingDXN(const Text& dxn, const SeqSessionIds& ids,
                         ServerController::MovedSessions& moved,
                         ServerController::PingRound& round) {
  m_controller->ping(dxn, ids, moved, round);
}

// ---- Sessions.

ManagedServicePtr ServiceMgr::getManagedService(const Text& id, const Text& svc, SpecPtr& spec,
                                                const Text& uri, const Text& token,
                                                const IStubHelperFactory& helperFactory) {
  spec->setServiceName(svc);
  VEK_TRACE("getManagedService(): spec=%1, id=%2, uri=%3", spec->toString(), id,
            MaskSessionId(uri));
  return m_sessions->get(id, svc, spec, uri, token, helperFactory);
}

void ServiceMgr::remove(const Text& id, const Text& svc, SpecPtr& spec, const Text& uri) {
  m_sessions->remove(id, svc, spec, uri);
}

void ServiceMgr::expireSessions(const Text& uri) { m_sessions->expireSessions(uri); }

void ServiceMgr::expireSession(const Text& uri, SpecPtr& spec) {
  m_sessions->expireSession(uri, spec);
}

void ServiceMgr::getServiceInfo(CookiesByServer* cookies) { m_sessions->getServiceInfo(cookies); }

// ---- Servers.

SWCharString ServiceMgr::getQUVAFactoryIOR(SpecPtr& spec, const Text& uri) {
  VEK_TRACE("getQUVAFactoryIOR(): spec=%1, uri=%2", spec->toString(), MaskSessionId(uri));
  return m_controller->getQUVAFactoryIOR(spec, uri);
}

void ServiceMgr::clearServerInfo(SpecPtr& spec) { m_controller->clearServerInfo(spec); }

void ServiceMgr::setBootstrapDirectory(const DirectoryPtr& directory) {
  m_controller->setBootstrapDirectory(directory);
}

void ServiceMgr::setDirectory(const DirectoryPtr& directory) {
  m_controller->setDirectory(directory);
}

void ServiceMgr::addServerHandler(const Text& kind, const ServerHandlerPtr& handler) {
  m_controller->addServerHandler(kind, handler);
}

bool ServiceMgr::isServerKnown(const SpecPtr& spec) { return m_controller->isServerKnown(spec); }

SWCharString ServiceMgr::selectServer(SpecPtr& spec, const Text& uri) {
  return m_controller->validateServer(spec, uri);
}

void ServiceMgr::redirectServer(SpecPtr& spec, const Text& uri) {
  m_controller->redirectServer(spec, uri);
}

void ServiceMgr::invalidateServer(const SpecPtr& spec, const Text&) {
  m_controller->invalidateServer(spec);
}

int ServiceMgr::serverValidity(const SpecPtr& spec) { return m_controller->serverValidity(spec); }
bool ServiceMgr::hasOnlyAged(const SpecPtr& spec) { return m_controller->hasOnlyAged(spec); }

namespace {

// Server names and kinds ignore case, as the cache's marks do.
SWCharString SilenceKey(const ServerSpec& spec) {
  return (SWCharString() << spec.getKind() << u"|" << spec.getName()).lowerCased();
}

}  // namespace

// The calls learn of the mark before the cache does: a load may hold the cache's lock for a
// whole time-out, and the calls that wait meanwhile would go on to the server.
void ServiceMgr::noteSilentServer(const SpecPtr& spec) {
  VEK_TRACE("noteSilentServer(): %1 did not answer in time", spec->toString());
  const SWCharString key = SilenceKey(*spec);
  const SpecPtr copy = NewCounted<ServerSpec>(*spec);
  std::uint64_t count = 0;
  {
    const std::lock_guard guard(m_silentMutex);
    count = s_silenceCount.fetch_add(1, std::memory_order_release) + 1;
    m_silent[key] = {count, copy};
  }
  const auto settle = [&](bool isInCache) {
    const std::lock_guard guard(m_silentMutex);
    const auto mark = m_silent.find(key);
    if (mark == m_silent.end() || mark->second.count != count) return;
    if (isInCache) {
      mark->second.isInCache = true;
    } else {
      m_silent.erase(mark);
    }
  };
  try {
    m_controller->markSilent(spec);
  } catch (...) {
    settle(false);
    throw;
  }
  settle(true);
}

bool ServiceMgr::IsHeldFailed(const SpecPtr& spec) {
  try {
    return serverValidity(spec) == AbstractServerHandler::INVALID_FAILED;
  } catch (const VEKFrameworkException&) {
    return false;  // A name that the cache cannot look up has no entry to be silent in.
  }
}

std::optional<bool> ServiceMgr::CacheHoldsFailed(const SpecPtr& spec) {
  if (!m_cacheLock.tryLock()) return std::nullopt;
  bool isFailed = false;
  try {
    isFailed = IsHeldFailed(spec);
  } catch (...) {
    m_cacheLock.releaseLock();
    throw;
  }
  m_cacheLock.releaseLock();
  return isFailed;
}

void ServiceMgr::DropSilence(const Text& key, std::uint64_t count) {
  const std::lock_guard guard(m_silentMutex);
  const auto mark = m_silent.find(key);
  if (mark != m_silent.end() && mark->second.count == count) m_silent.erase(mark);
}

bool ServiceMgr::isSilent(const SpecPtr& spec) {
  const SWCharString key = SilenceKey(*spec);
  std::uint64_t markedAt = 0;
  {
    const std::lock_guard guard(m_silentMutex);
    const auto mark = m_silent.find(key);
    if (mark == m_silent.end()) return false;
    if (!mark->second.isInCache) return true;
    markedAt = mark->second.count;
  }
  const std::optional<bool> isFailed = CacheHoldsFailed(spec);
  if (!isFailed) return m_controller->hasSilenceMark(spec);
  if (*isFailed) return true;

  // It has answered again, or its entry has been rebuilt or dropped; unless it has been marked
  // again meanwhile, after the validity was read.
  DropSilence(key, markedAt);
  const std::lock_guard guard(m_silentMutex);
  return m_silent.contains(key);
}

bool ServiceMgr::hasFallenSilentSince(const SpecPtr& spec, std::uint64_t count) {
  {
    const std::lock_guard guard(m_silentMutex);
    const auto mark = m_silent.find(SilenceKey(*spec));
    if (mark == m_silent.end() || mark->second.count <= count) return false;
  }
  return isSilent(spec);
}

void ServiceMgr::SweepSilences() {
  ZQArray<std::pair<Text, SilenceMark>> marks;
  {
    const std::lock_guard guard(m_silentMutex);
    for (const auto& [key, mark] : m_silent) marks.emplace_back(key, mark);
  }
  for (const auto& [key, mark] : marks) {
    // The sweep may wait: it runs with the keep-alive, not in the midst of a call.
    if (mark.isInCache && !IsHeldFailed(mark.spec)) DropSilence(key, mark.count);
  }
}

Nimbra500::ZQArray<SWCharString> ServiceMgr::directoryRoute(const Text& dxn) {
  return m_controller->directoryRoute(dxn);
}

bool ServiceMgr::getFailoverDXNs(const SpecPtr& spec, ZQArray<Text>& members) {
  return m_controller->getFailoverDXNs(spec, true, members);
}

}  // namespace Veklibhelper500
