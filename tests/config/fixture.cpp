#include "fixture.h"

namespace config_test {
namespace {

bool AddNames(const ZQIdToNameMap& known, ZQIdToNameMap& idToName, ZQNameToIdMap& nameToId) {
  for (const auto& [id, name] : known) {
    idToName[id] = name;
    nameToId[name] = id;
  }
  return true;
}

}  // namespace

CWireObject Param(const char16_t* name, Value value) {
  return Bag({{ZQ_NAME, name}, {ZQ_VALUE, value}});
}

CWireObject Refusal(Value badValue, int errorId) {
  return Bag({{ZQ_BAD_VALUE, badValue}, {ZQ_ERROR_ID, errorId}});
}

CWireObject Applied(const char16_t* name, Value value, bool needsRestart) {
  return With(Param(name, value), ZQ_REQUIRES_RESTART, needsRestart);
}

std::string Show(const ZQCABParamSet& set) {
  CWireObject bag;
  EXPECT_TRUE(set.toPropertyBag(bag));
  return Show(bag);
}

CSmartRefCountPtr<ZQCRParamSet> DesiredSet(const CWireObject& params) {
  return MakeRef<ZQCRParamSet>(Received(params), u"Alpha", kServiceEdge);
}

CSmartRefCountPtr<ZQCARParamSet> LastGoodSet(const CWireObject& params) {
  return MakeRef<ZQCARParamSet>(Received(params), u"Alpha", kServiceEdge);
}

bool FakeFactory::getParentEnterpriseNodeNameAndIdMaps(ZQIdToNameMap&, ZQNameToIdMap&) {
  return false;
}

bool FakeFactory::getParentServiceNameAndIdMaps(ZQIdToNameMap& idToName, ZQNameToIdMap& nameToId,
                                                const ZQKeepSet& keep) {
  if (keep.contains(u"Standard")) AddNames({{13, u"Standard"}}, idToName, nameToId);
  return AddNames({{11, u"Alpha"}, {12, u"Beta"}}, idToName, nameToId);
}

bool FakeFactory::getParentContainerNameAndIdMaps(ZQIdToNameMap& idToName,
                                                  ZQNameToIdMap& nameToId) {
  return AddNames({{21, u"Box"}}, idToName, nameToId);
}

bool FakeFactory::getConfigInfo(bool, ZQConfigBagPtr& servicesOut, ZQConfigBagPtr& containersOut,
                                bool&) {
  servicesOut = services;
  containersOut = containers;
  return services && containers;
}

}  // namespace config_test
