// The factory's life, and what the readers and builders of parameters ask of it.

#include "veklibhelper/quvafactory2.h"

#include <new>

#include "platform/base/trace.h"
#include "veklibhelper/config/array_bag.h"
#include "veklibhelper/model/private_data.h"
#include "veklibhelper/property_ids.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;
using namespace PropId;

constexpr char kTraceSource[] = "quvafactory2";

template <class Data, class... Args>
std::unique_ptr<Data> MakePrivateData(const Args&... args) try {
  return std::make_unique<Data>(args...);
} catch (const std::bad_alloc&) {
  VEK_ASSERT(0, "QUVASimpleFactory2::QUVASimpleFactory2 - memory allocation failure");
  throw;
}

bool ReadIdAndName(const CWireObject& object, std::int32_t& id, SWCharString& name) {
  return object.GetPropLong(ZQ_ID, id) && object.isStringProp(ZQ_NAME) &&
         object.GetPropString(ZQ_NAME, name);
}

bool MapParentObject(const ZQConfigBagPtr& object, const char* caller, const char* noun,
                     ZQIdToNameMap& idToName, ZQNameToIdMap& nameToId) {
  if (!object) {
    return VEK_ASSERT(false,
                      "QUVASimpleFactory2::%1 - Warning: %2 object not yet available, can not "
                      "create id-to-name maps.",
                      caller, noun);
  }
  std::int32_t id = 0;
  if (SWCharString name; ReadIdAndName(*object, id, name)) {
    idToName[id] = name;
    nameToId[name] = id;
  }
  return true;
}

// Without a caller the failure is reported without a message.
void AppendRequired(const char* caller, std::vector<std::int32_t>& ids,
                    std::initializer_list<std::int32_t> required) try {
  ids.insert(ids.end(), required);
} catch (const std::bad_alloc&) {
  if (caller) {
    VEK_ASSERT(false, "QUVASimpleFactory2::%1 - Failure populating output property array", caller);
  } else {
    VEK_ASSERT(false);
  }
  throw;
}

}  // namespace

QUVASimpleFactory2::QUVASimpleFactory2(
    CORBA_ORB* orb, const SWCharString& name, const SWCharString& kind,
    const SWCharString& nameServerUri, const SWCharString& parentContextId,
    const SWCharString& ipv4Interface, const SWCharString& ipv6Interface,
    const SWCharString& requestPort, const SWCharString& extraText1, const SWCharString& extraText2,
    bool bind, CSmartRefCountPtr<ZQServer> server, const CParamLineArgs& args)
    : QUVASimpleFactory(orb, name, kind, nameServerUri, parentContextId, ipv4Interface,
                        ipv6Interface, requestPort, extraText1, extraText2, bind),
      m_pd(MakePrivateData<PrivateData>(server, args)) {}

QUVASimpleFactory2::~QUVASimpleFactory2() = default;

void QUVASimpleFactory2::initialize() { QUVASimpleFactory::initialize(); }

void QUVASimpleFactory2::killServer(CORBA_UShort code) {
  VEK_TRACE("--> QUVASimpleFactory2::killServer(%1)", code);
  QUVASimpleFactory::killServer(code);
}

bool QUVASimpleFactory2::getDesiredEnableState() const { return m_pd->getDesiredEnableState(); }

bool QUVASimpleFactory2::isConfigStale() { return m_pd->isConfigStale(); }

// A reader asks several questions, and the lock keeps a message from coming between them.
ZQConfigReader* QUVASimpleFactory2::getConfigReader(const ZQKeepSet& keep) {
  const auto lock = m_pd->Lock();
  return MakeRef<ZQConfigReader>(this, keep).Detach();
}

ZQConfigActualReader* QUVASimpleFactory2::getConfigActualReader(const ZQKeepSet& keep) {
  const auto lock = m_pd->Lock();
  return MakeRef<ZQConfigActualReader>(this, keep).Detach();
}

bool QUVASimpleFactory2::getConfigInfo(bool, ZQConfigBagPtr& services, ZQConfigBagPtr& containers,
                                       bool&) try {
  const ZQConfigBagPtr server = m_pd->getServerObject();
  if (!server) {
    return VEK_ASSERT(
        false, "QUVASimpleFactory2::getConfigInfo - server object is NULL.  Has it been set yet?");
  }
  if (auto* edges = NestedBag(server.Get(), ZQ_HOSTED_SERVICES)) services = Retain(edges);
  if (auto* edges = NestedBag(server.Get(), ZQ_CONFIGURED_CONTAINERS)) containers = Retain(edges);
  return services && containers;
} catch (...) {
  // Misspelt on purpose: keep it as it is.
  return VEK_ASSERT(0, "QUVASimpleFactory2::getConfigInfo - Unepxected exception thrown");
}

bool QUVASimpleFactory2::shouldExcludeService(const ZQKeepSet& keep,
                                              const SWCharString& name) const {
  return m_pd->getStandardServiceNames().contains(name) && !keep.contains(name);
}

bool QUVASimpleFactory2::getParentServiceNameAndIdMaps(ZQIdToNameMap& idToName,
                                                       ZQNameToIdMap& nameToId,
                                                       const ZQKeepSet& keep) {
  const ZQConfigBagPtr services = m_pd->getServices();
  if (!services) {
    return VEK_ASSERT(false,
                      "QUVASimpleFactory2::getParentServiceNameAndIdMaps - service objects are not "
                      "yet available; can not generate the id to name map");
  }
  for (const CWireObject* service : MemberBags(services.Get())) {
    std::int32_t id = 0;
    SWCharString name;
    if (!ReadIdAndName(*service, id, name) || shouldExcludeService(keep, name)) continue;
    idToName[id] = name;
    nameToId[name] = id;
  }
  return true;
}

bool QUVASimpleFactory2::getParentEnterpriseNodeNameAndIdMaps(ZQIdToNameMap& idToName,
                                                              ZQNameToIdMap& nameToId) {
  return MapParentObject(m_pd->getEnterpriseNode(), __func__, "enterprise node", idToName,
                         nameToId);
}

bool QUVASimpleFactory2::getParentContainerNameAndIdMaps(ZQIdToNameMap& idToName,
                                                         ZQNameToIdMap& nameToId) {
  return MapParentObject(m_pd->getServiceContainer(), __func__, "container", idToName, nameToId);
}

void QUVASimpleFactory2::GetRequiredServerProperties(PropertyIdList& ids) {
  AppendRequired(__func__, ids,
                 {ZQ_CONFIG_ERROR, ZQ_DISABLED_TARGET, ZQ_DISABLED, ZQ_FRIENDLY_NAME,
                  ZQ_SERVER_KIND, ZQ_HOSTED_SERVICES, ZQ_CONFIGURED_CONTAINERS});
}

void QUVASimpleFactory2::GetRequiredServiceProperties(PropertyIdList& ids) {
  AppendRequired(
      __func__, ids,
      {ZQ_SUPPORTED_AUDIT_EVENTS, ZQ_ENABLED_AUDIT_EVENTS, ZQ_DISABLED_AUDIT_EVENT_DETAILS,
       ZQ_SERVICE_DEPENDENCIES, ZQ_AUDIT_EVENT_DETAILS, ZQ_ML_DESCRIPTION});
}

void QUVASimpleFactory2::GetRequiredInstallProperties(PropertyIdList& ids) {
  AppendRequired(__func__, ids, {ZQ_PLACEHOLDERS});
}

void QUVASimpleFactory2::GetRequiredEnterpriseNodeProperties(PropertyIdList& ids) {
  AppendRequired(nullptr, ids, {ZQ_PLACEHOLDERS});
}

void QUVASimpleFactory2::GetRequiredContainerProperties(PropertyIdList& ids) {
  AppendRequired(
      __func__, ids,
      {ZQ_ENABLED_AUDIT_EVENTS, ZQ_DISABLED_AUDIT_EVENT_DETAILS, ZQ_SUPPORTED_AUDIT_EVENTS});
}

}  // namespace Veklibhelper500
