#include "platform/base/server.h"

#include <atomic>

#include "platform/base/trace.h"

namespace Nimbra500 {
namespace {

constexpr char kTraceSource[] = "ZQServerController";

constinit std::atomic<ZQServerController*> g_controller{nullptr};

}  // namespace

ZQServer::~ZQServer() = default;

void ZQServerController::setServer(CSmartRefCountPtr<ZQServer> server) {
  // Never destroyed: a stop thread may still use it while the process exits.
  static ZQServerController* const controller = new ZQServerController;
  {
    const std::lock_guard lock(controller->m_mutex);
    std::swap(controller->m_server, server);
  }
  g_controller = controller;
}

ZQServerController* ZQServerController::instance() { return g_controller; }

void ZQServerController::shutdown() {
  const ZQServerController* const controller = instance();
  const CSmartRefCountPtr<ZQServer> server = controller ? controller->getServer() : nullptr;
  if (!server) return;
  try {
    server->stop();
  } catch (...) {
    VEK_ASSERT(false, "The server threw an exception when it was asked to stop");
  }
}

CSmartRefCountPtr<ZQServer> ZQServerController::getServer() const {
  const std::lock_guard lock(m_mutex);
  return m_server;
}

}  // namespace Nimbra500
