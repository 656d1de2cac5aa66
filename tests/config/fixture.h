#pragma once

#include <gmock/gmock.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "support/captured_log.h"
#include "veklibhelper/property_ids.h"
#include "veklibhelper/zqconfighelper.h"

namespace config_test {

using namespace Nimbra500;
using namespace Veklibhelper500;
using namespace Veklibhelper500::PropId;
using namespace Veklibhelper500::ZQConfigHelper;

// Bags written as literals.
struct Value {
  template <class T>
  Value(const T& value) : cell(TypeHolder::CreateTypeHolder(value, TypeHolder::eUrlVersion3)) {}
  Value(const CWireObject& bag);

  TypeHolder::Ptr cell;
};

Value ReadOnly(Value value);
CWireObject Bag(std::initializer_list<std::pair<PropKey, Value>> properties);
CWireObject Array(std::initializer_list<Value> members);

CWireObject Param(const char16_t* name, Value value);
CWireObject Refusal(Value badValue, int errorId);

// A scalar as the actual builder writes it.
CWireObject Applied(const char16_t* name, Value value, bool needsRestart = false);
CWireObject With(CWireObject bag, PropKey key, Value value);

// Names, kinds and values, for comparing bags in a form that can be read.
std::string Show(const CWireObject& bag);
std::string Show(const ZQCABParamSet& set);

// The bag as a peer would receive it.
ZQConfigBagPtr Received(const CWireObject& bag);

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
