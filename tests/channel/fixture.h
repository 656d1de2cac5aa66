#pragma once

#include <gmock/gmock.h>

#include <functional>
#include <optional>

#include "support/captured_log.h"
#include "support/cluster/cluster.h"
#include "support/cluster/lines.h"
#include "vekframework/ServiceMgrFactory.h"
#include "vekframework/VEKFrameworkException.h"

namespace channel_test {

using namespace Nimbra500;
using namespace Veklibhelper500;
using namespace test_support;

inline constexpr char kRelogon[] = "LogonWithTokenEx5";

// A central server, and a client that has yet to ask it anything.
class ChannelFixture : public testing::Test {
 protected:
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
