/*
 * Sets up the factory's private state with its table of standard services, and checks whether the
 * model has the objects it needs. Both completeness checks share HasObjects and differ only in
 * whether the server object is required.
 */
#include "veklibhelper/model/private_data.h"

#include "platform/base/trace.h"
#include "veklibhelper/QuelmConfiguration.h"
#include "veklibhelper/service_names.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;

constexpr char kTraceSource[] = "quvafactory2";

bool ConfigureTracing(QUVASimpleFactory2& factory, ZQConfigActualBuilder& builder) {
  return configureQuelm(factory, builder);
}

ZQKeepSet KeysOf(const auto& map) {
  ZQKeepSet keys;
  for (const auto& entry : map) keys.insert(entry.first);
  return keys;
}

}  // namespace

// The set of names is read from the finished service map, so m_standardServices has to stay
// declared before m_standardServiceNames: members are initialized in the order of their
// declaration.
QUVASimpleFactory2::PrivateData::PrivateData(CSmartRefCountPtr<ZQServer> server,
                                             const CParamLineArgs& args)
    : m_server(std::move(server)),
      m_args(args),
      m_standardServices{{NativeChar_Services::VEKa_QuelmServiceAdmin, ConfigureTracing}},
      m_standardServiceNames(KeysOf(m_standardServices)) {}

bool QUVASimpleFactory2::PrivateData::modelIsCompleteExceptForServer() const {
  return HasObjects("modelIsCompleteExceptForServer", false);
}

bool QUVASimpleFactory2::PrivateData::modelIsComplete() const {
  return HasObjects("modelIsComplete", true);
}

bool QUVASimpleFactory2::PrivateData::HasObjects(const char* caller, bool withServer) const {
  // Held across all the checks, so that the answer describes the model at one moment.
  const auto lock = Lock();
  bool complete = true;
  const auto require = [&](const ZQConfigBagPtr& object, const char* expression, const char* noun) {
    // `&=` does not stop at the first failure, so one call reports every missing object.
    complete &= VEK_ASSERT(object, ReportedAs(expression),
                           "QUVASimpleFactory2::PrivateData::%1 - missing %2", caller, noun);
  };
  require(m_services, "m_services != NULL", "services");
  require(m_container, "m_container != NULL", "container");
  require(m_node, "m_node != NULL", "enterprise node");
  if (withServer) require(m_serverObj, "m_serverObj != NULL", "server");
  require(m_install, "m_install != NULL", "install");
  return complete;
}

}  // namespace Veklibhelper500
