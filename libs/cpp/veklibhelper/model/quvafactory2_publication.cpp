// What a server reports back. Each publication holds the lock throughout, as it writes into the
// pending response in place.

#include <algorithm>
#include <new>

#include "platform/base/trace.h"
#include "veklibhelper/config/array_bag.h"
#include "veklibhelper/model/edges.h"
#include "veklibhelper/model/private_data.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;
using namespace PropId;
using namespace ZQConfigHelper;

constexpr char kTraceSource[] = "quvafactory2";

struct RequiredLong {
  int id;
  const char* name;
  const char* expression;
};

constexpr RequiredLong kServerIdentity[] = {
    {ZQ_ID, "zq_id", "serverObj->GetPropLong( WP_ZQ_ID_N, zq_id )"},
    {ZQ_OBTYPE, "zq_obtype", "serverObj->GetPropLong( WP_ZQ_OBTYPE_N, zq_obtype )"},
    {ZQ_OBJ_VERSION, "zq_obj_version", "serverObj->GetPropLong( WP_ZQ_OBJ_VERSION_N, zq_version )"},
};

bool HasUpdate(const CSmartRefCountPtr<CWireObject>& update, const char* caller) {
  return VEK_ASSERT(
      update, ReportedAs("responseObject != NULL"),
      "QUVASimpleFactory2::%1 - memory allocation failure creating message response object.",
      caller);
}

[[noreturn]] void FailWithoutUpdate(const char* caller, const char* subject) {
  VEK_TRACE(
      "QUVASimpleFactory2::%1 - Failed to create server update object.  Publication of %2 settings "
      "failed.",
      caller, subject);
  throw std::bad_alloc();
}

bool WriteEdges(const ZQConfigActualBuilder& builder, const EdgeArrays& arrays,
                CWireObject& update) {
  return builder.numParamSets() == 0 || builder.toPropertyBag(update.SetPropBag(arrays.update));
}

DISPLAYSTATUS RunningStatus(DISPLAYSTATUS services, DISPLAYSTATUS containers) {
  const DISPLAYSTATUS status = std::max(services, containers);
  return status < DISPLAYSTATUS_NONE ? DISPLAYSTATUS_HIGHEST
                                     : std::min(status, DISPLAYSTATUS_HIGHEST);
}

// A repeated id leads to the same edge, whose parameters would be read over and over.
void RemoveRepeats(std::vector<std::int32_t>& ids) {
  ZQSet<std::int32_t> seen;
  std::erase_if(ids, [&](std::int32_t id) { return !seen.insert(id).second; });
}

bool HasParameters(const CSmartRefCountPtr<ZQCRParamSet>& set) {
  ZQArray<SWCharString> names;
  return set && set->getParamList(names) && !names.empty();
}

}  // namespace

CSmartRefCountPtr<CWireObject> QUVASimpleFactory2::createServerUpdateObject() const try {
  const ZQConfigBagPtr server = m_pd->getServerObject();
  if (!VEK_ASSERT(server, ReportedAs("m_pd->getServerObject() != NULL"),
                  "QUVASimpleFactory2::createServerUpdateObject - Server InfoObject is not yet "
                  "available; can not create update object.")) {
    return nullptr;
  }
  for (const auto& [id, name, expression] : kServerIdentity) {
    std::int32_t value = 0;
    if (!VEK_ASSERT(server->GetPropLong(id, value), ReportedAs(expression),
                    "QUVASimpleFactory2::createServerUpdateObject - Missing %1 property on source "
                    "server object.",
                    name)) {
      return nullptr;
    }
  }
  return MakeRef<CWireObject>();
} catch (const std::bad_alloc&) {
  VEK_ASSERT(false,
             "QUVASimpleFactory2::createServerUpdateObject - memory allocation failure while "
             "creating server update object; creation aborted.");
  return nullptr;
}

// The response so far, or a new bag that is not stored yet. If not null, there is a server object.
CSmartRefCountPtr<CWireObject> QUVASimpleFactory2::PendingUpdate() const {
  const CSmartRefCountPtr<CWireObject> pending = m_pd->getResponseObject();
  return pending ? pending : createServerUpdateObject();
}

bool QUVASimpleFactory2::publishConfiguration(const ZQConfigActualBuilder& services,
                                              const ZQConfigActualBuilder& containers,
                                              bool configIsValid) {
  const auto lock = m_pd->Lock();
  if (!configIsValid) {
    VEK_TRACE(
        "QUVASimpleFactory2::publishConfiguration - configuration is not valid; setting server "
        "ZQ_DISABLED to %1",
        true);
    disableServer(true);
  }
  m_pd->setConfigValid(configIsValid);
  VEK_ASSERT(configIsValid, "QUVASimpleFactory2::publishConfiguration: server will be disabled");

  if (!m_pd->getServerObject()) {
    return VEK_ASSERT(false,
                      "QUVASimpleFactory2::publishConfiguration - Failed to create server update "
                      "object; server infoobject not available.");
  }
  const auto update = PendingUpdate();
  if (!update) FailWithoutUpdate(__func__, "server");

  update->SetPropLong(ZQ_CONFIG_ERROR, configIsValid ? 0 : 1);
  if (!configIsValid) {
    update->SetPropBoolean(ZQ_DISABLED, true);
    update->SetPropBoolean(ZQ_DISABLED_TARGET, true);
    disableServer(true);
  }
  if (!WriteEdges(services, kServiceEdges, *update)) return false;
  if (!WriteEdges(containers, kContainerEdges, *update)) return false;
  update->SetPropLong(ZQ_RUNNING_STATUS,
                      RunningStatus(services.getDisplayStatus(), containers.getDisplayStatus()));

  m_pd->setResponseObject(update);
  m_pd->ChangeServerObject([&](CWireObject& server) { ApplyConfigActualDelta(*update, server); });
  return true;
}

bool QUVASimpleFactory2::publishConfiguration(const ZQConfigBuilder&, const ZQConfigBuilder&) {
  return false;
}

bool QUVASimpleFactory2::publishProcessingConfiguration(const CWireObject* processing) {
  if (!processing) return false;

  const auto lock = m_pd->Lock();
  const auto update = PendingUpdate();
  if (!HasUpdate(update, __func__)) return false;
  update->Set(*processing);
  m_pd->setResponseObject(update);
  m_pd->ChangeServerObject([&](CWireObject& server) { RemoveProcessingConfig(*update, server); });
  return true;
}

bool QUVASimpleFactory2::publishServerEnabledStatus(bool enabled) {
  const auto lock = m_pd->Lock();
  if (enabled) m_pd->setConfigValid(true);
  return publishServiceEnabledStatusHelper(enabled, 0);
}

bool QUVASimpleFactory2::publishServerDisabledWithError(std::int32_t errorCode) {
  return publishServiceEnabledStatusHelper(false, errorCode);
}

bool QUVASimpleFactory2::publishServiceEnabledStatusHelper(bool enabled, std::int32_t errorCode) {
  const auto lock = m_pd->Lock();
  VEK_TRACE(
      "QUVASimpleFactory2::publishServiceEnabledStatusHelper - setting local server enable status "
      "to %1",
      enabled);
  if (!enabled) disableServer(true);

  const auto update = PendingUpdate();
  if (!HasUpdate(update, __func__)) return false;
  if (!enabled && errorCode != 0) update->SetPropLong(ZQ_CONFIG_ERROR, errorCode);
  update->SetPropBoolean(ZQ_DISABLED, !enabled);
  if (enabled != getDesiredEnableState()) update->SetPropBoolean(ZQ_DISABLED_TARGET, !enabled);
  m_pd->setResponseObject(update);
  return true;
}

// Configures each standard service that the server hosts and has not published for itself.
void QUVASimpleFactory2::publishStandardServicesConfiguration() {
  const auto lock = m_pd->Lock();
  const auto update = PendingUpdate();
  if (!update) FailWithoutUpdate(__func__, "standard service");
  m_pd->setResponseObject(update);
  CWireObject& edges = update->SetPropBag(kServiceEdges.update);

  const ZQKeepSet& keep = m_pd->getStandardServiceNames();
  ZQIdToNameMap names;
  ZQNameToIdMap ids;
  getParentServiceNameAndIdMaps(names, ids, keep);

  StackZQConfigActualBuilder builder(*this, kServiceEdge, keep);
  for (const auto& [name, configure] : m_pd->getStandardServices()) {
    const auto hosted = ids.find(name);
    if (hosted == ids.end() || FindBagInArrayById(&edges, hosted->second)) continue;
    if (!configure(*this, builder)) VEK_ASSERT(false, "Failed to configure %1 service", name);
  }
  builder.toPropertyBag(edges);
  m_pd->ChangeServerObject([&](CWireObject& server) { ApplyConfigActualDelta(*update, server); });
}

void QUVASimpleFactory2::ZQConfigChangeNotification() {
  const bool hasModel = m_pd->getServerObject() && m_pd->getServices() &&
                        m_pd->getServiceContainer() && m_pd->getEnterpriseNode() &&
                        m_pd->getInstall();
  const bool valid = hasModel && CanDoWithoutParameters();

  const StackZQConfigActualBuilder services(*this, kServiceEdge, {});
  const StackZQConfigActualBuilder containers(*this, kContainerEdge, {});
  if (!publishConfiguration(services, containers, valid)) {
    VEK_ASSERT(false,
               "QUVASimpleFactory2::ZQConfigChangeNotification - publication of server "
               "configuration failed");
  }
}

// Reports every edge that has parameters, which nobody would apply.
bool QUVASimpleFactory2::CanDoWithoutParameters() try {
  bool valid = true;
  const auto refuse = [&](const char* expression, const char* which) {
    valid = VEK_ASSERT(false, ReportedAs(expression),
                       "QUVASimpleFactory2::ZQConfigChangeNotification - servers %1 ZQ_CONFIG "
                       "parameters MUST override & implement their own "
                       "QUVASimpleFactory2::ZQServerTokenNotification",
                       which);
    m_pd->setConfigValid(false);
  };

  const CSmartRefCountPtr<ZQConfigReader> reader(getConfigReader({}));
  std::vector<std::int32_t> serviceIds;
  reader->getServiceIds(serviceIds);
  RemoveRepeats(serviceIds);
  for (const std::int32_t id : serviceIds) {
    if (!HasParameters(reader->getServiceParams(id))) continue;
    refuse("paramNameArray.GetSize() == 0", "that have services with");
  }

  std::vector<std::int32_t> containerIds;
  reader->getContainerIds(containerIds);
  RemoveRepeats(containerIds);
  for (const std::int32_t id : containerIds) {
    if (!HasParameters(reader->getContainerParams(id))) continue;
    refuse("containerIds.empty()", "whose container has");
  }
  return valid;
} catch (const std::bad_alloc&) {
  m_pd->setConfigValid(false);
  return VEK_ASSERT(false,
                    "QUVASimpleFactory2::ZQConfigChangeNotification - memory allocation failure "
                    "while validating configuration; must assume bad configuration.  Server will "
                    "be disabled.");
}

}  // namespace Veklibhelper500
