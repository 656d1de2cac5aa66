#pragma once

#include <gmock/gmock.h>

#include <functional>
#include <optional>

#include "support/captured_log.h"
#include "support/cluster/cluster.h"
#include "support/cluster/lines.h"
#include "vekframework/ServiceMgrFactory.h"
#include "vekframework/VEKFrameworkException.h"
#include "vekframework/channel/session_relogon.h"

namespace channel_test {

using namespace Nimbra500;
using namespace Veklibhelper500;
using namespace test_support;

inline constexpr char kRelogon[] = "LogonWithTokenEx5";

// A central server, and a client that has yet to ask it anything.
// The rooms linked without the library lack its wiring, so a test whose sessions relog on does it.
class SessionRelogonInstalled {
 public:
  SessionRelogonInstalled() { InstallRelogon(MakeSessionRelogon); }
  ~SessionRelogonInstalled() { InstallRelogon(nullptr); }
  SessionRelogonInstalled(const SessionRelogonInstalled&) = delete;
  SessionRelogonInstalled& operator=(const SessionRelogonInstalled&) = delete;
};

class ChannelFixture : public testing::Test {
 protected:
  SessionRelogonInstalled m_relogon;
  CapturedLog m_log;
  Cluster m_cluster;
  Server& m_first = m_cluster.AddCentralServer();
  std::optional<ServiceMgrFactoryInit> m_manager{std::in_place};
};

// "error <code> <resource>" if `work` throws a VEKFrameworkException, else "done".
inline std::string OutcomeOf(const std::function<void()>& work) {
  try {
    work();
    return "done";
  } catch (const VEKFrameworkException& failure) {
    return FormatText("error %1 %2", failure.errCode(), failure.getResId()).c_str();
  }
}

}  // namespace channel_test
