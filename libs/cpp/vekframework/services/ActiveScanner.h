#pragma once

#include <cstdint>

#include "platform/threads/terminating_thread.h"

namespace Veklibhelper500 {

class ServiceMgr;

// The thread that does the manager's keep-alive work, so that no caller is delayed by it.
class ActiveScanner : public Nimbra500::TerminatingThread {
 public:
  // `manager` is borrowed: it must stop and join the thread before it ends. `interval` is the
  // milliseconds between two passes.
  ActiveScanner(ServiceMgr* manager, std::uint32_t interval);

  void run() override;

 private:
  bool TryPass();

  ServiceMgr* const m_manager;
  const std::uint32_t m_interval;
};

}  // namespace Veklibhelper500
