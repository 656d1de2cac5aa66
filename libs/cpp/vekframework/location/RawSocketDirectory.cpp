#include "vekframework/RawSocketDirectory.h"

#include <map>
#include <mutex>
#include <optional>

#include "platform/base/mutex.h"
#include "platform/base/socket.h"
#include "platform/base/trace.h"
#include "vekframework/AbstractServerHandler.h"
#include "vekframework/VEKFrameworkException.h"
#include "vekframework/core/MRWLock.h"
#include "vekframework/core/framework_errors.h"
#include "vekframework/core/recovery.h"
#include "vekframework/core/session_id_mask.h"
#include "vekframework/location/manager_link.h"
#include "vekframework/location/server_calls.h"
#include "veklibhelper/property_ids.h"
#include "veklibhelper/server/fetch_ior.h"
#include "veklibhelper/service_names.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

constexpr char kTraceSource[] = "RawSocketDirectory";

constexpr std::size_t kLongestIor = 5120;

// A port that let a fetch time out, or whose server holds a silence mark, is given no more than a
// probe's wait for the next fetches: a frozen process would keep each recovery for the whole wait,
// and one that has woken up answers at once. The memory of a port lasts half the cache interval.
constexpr std::int32_t kSilentPortWaitSeconds = kProbeTimeoutMs / 1000;
constexpr STimeSpan kSilentPortMemory = STimeSpan(AbstractServerHandler::kCacheInterval / 2);

Mutex g_silentPortsMutex;  // Held across no call.
std::map<SWCharString, STime> g_silentPorts VEK_GUARDED_BY(g_silentPortsMutex);

std::optional<std::int32_t> WaitFor(const SWCharString& portKey, const SWCharString& dxn) {
  if (const ManagerLinkPtr manager = CurrentManager();
      manager && manager->hasSilenceMark(MakeRef<ServerSpec>(dxn, ServerKinds::DXN, dxn))) {
    return kSilentPortWaitSeconds;
  }
  const std::lock_guard guard(g_silentPortsMutex);
  const auto found = g_silentPorts.find(portKey);
  if (found == g_silentPorts.end()) return std::nullopt;
  if (STime::GetCurrentTime() - found->second < kSilentPortMemory) return kSilentPortWaitSeconds;
  g_silentPorts.erase(found);
  return std::nullopt;
}

void NoteOutcome(const SWCharString& portKey, const FetchedIor& fetched) {
  const std::lock_guard guard(g_silentPortsMutex);
  if (fetched.isSilent) {
    // From the first silence on: a short wait that passes does not stretch the memory.
    g_silentPorts.try_emplace(portKey, STime::GetCurrentTime());
  } else if (fetched.HasIor()) {
    g_silentPorts.erase(portKey);
  }
}

SAnsiString FetchFactoryIor(const SWCharString& dxn, const SWCharString& kind) {
  SWCharString host;
  std::int32_t port = ServerSpec::DEFAULT_PORT;
  if (CZQSocket::splitNamePortDetailed(dxn, host, port) == CZQSocket::SplitResult::kMalformedPort) {
    ThrowInvalidPort(dxn.c_str());
  }

  // A frozen process leaves each fetch unanswered for its whole wait: one recovery waits once.
  const SWCharString portKey = CZQSocket::appendPort(host, port).lowerCased();
  if (RecoveryDeadline::WasFoundSilent(portKey)) {
    VEK_TRACE("find(): the IOR port of %1 has let a fetch time out in this recovery", dxn);
    ThrowNoIOR(dxn.c_str());
  }
  const std::optional<std::int32_t> waitSeconds = WaitFor(portKey, dxn);
  const FetchedIor fetched = AwayFromLocks([&] { return FetchIor(host, port, kind, waitSeconds); });
  NoteOutcome(portKey, fetched);
  if (fetched.isSilent) RecoveryDeadline::NoteSilent(portKey);
  if (fetched.ior.size() > kLongestIor) {
    VEK_TRACE("find(): the IOR is too long, host=%1, dxn=%2, port=%3", host, dxn, port);
    throw VEKFrameworkException(VEKFrameworkException::IOR_FAILURE,
                                u"The IOR string retrieved is too long",
                                FrameworkText::kServerNotFound, dxn.c_str());
  }
  if (!fetched.HasIor()) {
    VEK_TRACE("Failed to get IOR for server: %1, error code:%2", dxn, fetched.result);
    // Its port took a connection, or a wait for one, and no answer came: the server may be frozen
    // or cut off. The calls that wait for the cache lock meanwhile must not go on to it.
    if (const ManagerLinkPtr manager = fetched.isSilent ? CurrentManager() : nullptr) {
      manager->noteSilentServer(MakeRef<ServerSpec>(dxn, ServerKinds::DXN, dxn));
    }
    ThrowIfNoDescriptor(dxn.c_str());
    ThrowNoIOR(dxn.c_str());
  }
  return fetched.ior;
}

}  // namespace

void RawSocketDirectory::find(const ServerSpecPtr& spec, const SWCharString& uri,
                              const SWCharString&, int, BagArray& out) {
  out.clear();
  VEK_TRACE("find(): svr=%1, target=%2, kind=%3, uri=%4", spec->getDXN(), spec->getName(),
            spec->getKind(), MaskSessionId(uri));

  MapOutOfMemory([&] {
    const SAnsiString ior = FetchFactoryIor(spec->getDXN(), spec->getKind());
    const BagPtr bag = MakeRef<CPropWireObject>();
    bag->AddProperty(PropId::ZQ_SERVER_IOR, ToSWCharString(ior), 0);
    out.push_back(bag);
  });
}

}  // namespace Veklibhelper500
