// A request to stop the server.

#include <mutex>
#include <optional>

#include "platform/base/number_text.h"
#include "platform/base/process.h"
#include "platform/base/server.h"
#include "platform/threads/monitor.h"
#include "platform/threads/thread.h"
#include "veklibhelper/quvafactory.h"
#include "veklibhelper/server/publication_turn.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;

constexpr char kTraceSource[] = "quvafactory";

// One graceful stop request at a time, whichever factory of the process gets it.
constinit Uvo1001206::JTCRecursiveMutex g_stopMutex;

// The seconds for which the process may outlive a graceful stop; nothing for no limit.
std::optional<std::int32_t> StopTimeout(const CParamLineArgs& args) {
  SWCharString text;
  std::int32_t seconds = 0;
  const bool isNumber = args.Lookup(u"stoptimeoutsec", text) && !text.empty() &&
                        SWCharStringConv::FromString(text, seconds);
  return isNumber && seconds >= 0 ? std::optional(seconds) : std::nullopt;
}

// Stops the hosting server, and kills the process if that fails or the process lingers.
class ZQServerStopThread : public Uvo1001206::JTCThread {
 public:
  void run() override {
    const ZQServerController* const pCtrl = ZQServerController::instance();
    if (!VEK_ASSERT(pCtrl)) return;
    const CSmartRefCountPtr<ZQServer> pServer = pCtrl->getServer();
    if (!VEK_ASSERT(pServer)) return;

    const std::uint32_t self = CZQProcess::GetCurrentProcessID();
    try {
      VEK_TRACE("ZQServerStopThread::run: executing pServer->stop()");
      pServer->stop();
    } catch (...) {
      VEK_ASSERT(false, "ZQServerStopThread::run: unknown exception caught.");
      CZQProcess::ForceKillProcess(self);
    }

    if (const std::optional<std::int32_t> seconds = StopTimeout(pServer->getArgs())) {
      VEK_TRACE("ZQServerStopThread::run: sleeping for %1 seconds.", *seconds);
      CZQProcess::SecSleep(*seconds);
      VEK_TRACE("ZQServerStopThread::run: force terminating myself. (PID = %1)", self);
      CZQProcess::ForceKillProcess(self);
    }
  }
};

}  // namespace

void QUVASimpleFactory::killServer(CORBA_UShort code) {
  VEK_TRACE("--> QUVASimpleFactory::killServer(%1)", code);

  // Disconnecting drops the broker's reference, which may be the last. None is left to take when a
  // derived class calls this from its destructor.
  const OBObjVar<QUVASimpleFactory> self = _OB_tryIncRef() ? this : nullptr;

  if (code == kGracefulStop) {
    const std::lock_guard stopLock(g_stopMutex);
    return MakeRef<ZQServerStopThread>()->start();
  }

  // The turn, not a lock, keeps two withdrawals apart, and a withdrawal after a start.
  const Turn turn(*this);
  terminateWorkerThreads();
  LeaveNameService();
  m_orb->disconnect(this);
  VEK_TRACE("<-- QUVASimpleFactory::killServer %1", _OB_getRef() - (self ? 1 : 0));
}

}  // namespace Veklibhelper500
