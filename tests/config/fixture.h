#pragma once

#include <gmock/gmock.h>

#include <string>

#include "support/bag_literals.h"
#include "support/captured_log.h"
#include "veklibhelper/property_ids.h"
#include "veklibhelper/zqconfighelper.h"

namespace config_test {

using namespace bag_literals;
using namespace Nimbra500;
using namespace Veklibhelper500;
using namespace Veklibhelper500::PropId;
using namespace Veklibhelper500::ZQConfigHelper;

CWireObject Param(const char16_t* name, Value value);
CWireObject Refusal(Value badValue, int errorId);

// A scalar as the actual builder writes it.
CWireObject Applied(const char16_t* name, Value value, bool needsRestart = false);

using bag_literals::Show;
std::string Show(const ZQCABParamSet& set);

CSmartRefCountPtr<ZQCRParamSet> DesiredSet(const CWireObject& params);
CSmartRefCountPtr<ZQCARParamSet> LastGoodSet(const CWireObject& params);

// Has the services "Alpha" (11), "Beta" (12) and the standard service "Standard" (13), and the
// container "Box" (21).
struct FakeFactory final : ZQConfigSource {
  bool getParentEnterpriseNodeNameAndIdMaps(ZQIdToNameMap&, ZQNameToIdMap&) override;
  bool getParentServiceNameAndIdMaps(ZQIdToNameMap&, ZQNameToIdMap&, const ZQKeepSet&) override;
  bool getParentContainerNameAndIdMaps(ZQIdToNameMap&, ZQNameToIdMap&) override;
  bool getConfigInfo(bool, ZQConfigBagPtr&, ZQConfigBagPtr&, bool&) override;
  bool isConfigStale() override { return true; }

  ZQConfigBagPtr services;
  ZQConfigBagPtr containers;
};

class ConfigTest : public testing::Test {
 protected:
  std::size_t AssertionCount() const { return log.Count(CapturedLog::Kind::kAssertion); }

  CapturedLog log;
  FakeFactory factory;
  ZQConfigBuilder desiredBuilder{factory, kServiceEdge};
  StackZQConfigActualBuilder actualBuilder{factory, kServiceEdge, {}};
};

}  // namespace config_test
