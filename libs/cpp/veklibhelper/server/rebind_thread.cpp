#include "veklibhelper/server/rebind_thread.h"

#include "platform/base/server.h"
#include "platform/base/socks_helpers.h"
#include "veklibhelper/server/name_service_loader.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;
using Factory = QUVASimpleFactory;

constexpr char kTraceSource[] = "quvafactory";

constexpr std::int64_t kPeriodMilliseconds = 5000;

// A host that stops withdraws its factory, which waits for the rebind thread. So another one asks.
class ShutdownThread : public Uvo1001206::JTCThread {
 public:
  void run() override { ZQServerController::shutdown(); }
};

void ShutHostDown() {
  try {
    MakeRef<ShutdownThread>()->start();
  } catch (const std::exception&) {
    // Out of threads. A server without its name must not go on.
    ZQServerController::shutdown();
  }
}

}  // namespace

QUVASimpleFactoryNSThread::QUVASimpleFactoryNSThread(void* nameServer,
                                                     ImplServ_QUVAFactory& factory, Target target)
    : TerminatingThread("QUVANSRebind"),
      m_hNameServer(Factory::m_fn_NS_DuplicateNameService(nameServer)),
      m_factory(factory),
      m_factoryCount(factory),
      m_target(std::move(target)) {}

QUVASimpleFactoryNSThread::~QUVASimpleFactoryNSThread() { ReleaseHandle(); }

void QUVASimpleFactoryNSThread::run() {
  VEK_TRACE("launching nameserver thread");
  VEK_ASSERT(m_hNameServer);

  Result result = Factory::kNoCommunication;
  while (m_hNameServer && !isStopped()) {
    result = Attempt();
    if (result != Factory::kNoCommunication || sleep_with_stop_alarm(kPeriodMilliseconds)) break;
  }

  ReleaseHandle();
  if (result == Factory::kAlreadyBound || result == Factory::kInvalidName) ShutHostDown();
  VEK_TRACE("nameserver thread exit");
}

QUVASimpleFactoryNSThread::Result QUVASimpleFactoryNSThread::Attempt() noexcept {
  try {
    if (!Reconnect()) return Factory::kNoCommunication;

    const Result result = Bind();
    if (result == Factory::kNoCommunication) {
      VEK_TRACE("cannot bind factory %1", result);
    } else if (result == Factory::kBound) {
      VEK_TRACE("success");
    } else {
      GiveUp(result);
    }
    return result;
  } catch (...) {
    VEK_ASSERT(0);
    return Factory::kNoCommunication;
  }
}

bool QUVASimpleFactoryNSThread::Reconnect() {
  const SWCharString uri =
      SocksHelpers::MakeURI(m_target.nameServerRoute, m_target.nameServerAddress);
  if (Factory::m_fn_NS_Reconnect(m_hNameServer, uri.c_str())) return true;

  VEK_TRACE("QUVASimpleFactoryNSThread::run: NS_Reconnect failed %1(%2)",
            m_target.nameServerAddress,
            GetNameServiceError(Factory::m_fn_NS_GetLastError, m_hNameServer).text);
  return false;
}

QUVASimpleFactoryNSThread::Result QUVASimpleFactoryNSThread::Bind() {
  // With no reference left the factory is being destroyed, and is about to stop this thread.
  if (!m_factoryCount._OB_tryIncRef()) return Factory::kNoCommunication;
  const ImplServ_QUVAFactory_var factory = &m_factory;

  const Result result =
      Factory::BindFactory(m_hNameServer, false, m_target.name.c_str(), m_target.kind.c_str(),
                           m_target.parentContextId.c_str(), factory);

  // Before the release, so that a destructor that runs here knows that it has to unbind.
  m_hasBound = result == Factory::kBound;
  return result;
}

void QUVASimpleFactoryNSThread::GiveUp(Result refusal) {
  VEK_TRACE("failure");
  VEK_TRACE(refusal == Factory::kAlreadyBound ? "already bound %1" : "invalid name %1",
            m_target.name);
  VEK_ASSERT(Factory::m_fn_NS_TermNameService(&m_hNameServer),
             ReportedAs("m_fn_NS_TermNameService ( &m_hNameServer )"));
}

void QUVASimpleFactoryNSThread::ReleaseHandle() {
  if (m_hNameServer) Factory::m_fn_NS_ReleaseNameService(&m_hNameServer);
}

}  // namespace Veklibhelper500
