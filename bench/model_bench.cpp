// How the time that a configuration message holds the factory's lock grows with its size.

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "ratios.h"
#include "veklibhelper/property_ids.h"
#include "veklibhelper/quvafactory2.h"

namespace {

using namespace Nimbra500;
using namespace Veklibhelper500;
using namespace Veklibhelper500::PropId;

constexpr int kFew = 100, kMany = 5'000;

// Applies and publishes every parameter of every service.
class Server : public QUVASimpleFactory2 {
 public:
  explicit Server(CORBA_ORB* orb)
      : QUVASimpleFactory2(orb, u"bench", u"job", {}, {}, {}, {}, {}, {}, {}, false) {}

  int applied = 0;

 private:
  void ZQConfigChangeNotification() override {
    const CSmartRefCountPtr<ZQConfigReader> desired(getConfigReader({}));
    const CSmartRefCountPtr<ZQConfigActualReader> lastGood(getConfigActualReader({}));
    StackZQConfigActualBuilder services(*this, ZQConfigHelper::kServiceEdge, {});
    ZQArray<SWCharString> names;
    desired->getServiceNames(names);
    applied = 0;
    for (const SWCharString& name : names) {
      Apply({desired->getServiceParams(name), lastGood->getServiceParams(name)},
            services.setParamSet(name));
    }
    publishConfiguration(services, {*this, ZQConfigHelper::kContainerEdge, {}}, true);
  }

  void Apply(const ZQConfigParamSetUnion& params, ZQCABParamSet& actual) {
    ZQArray<SWCharString> names;
    params.getParamNames(names);
    for (const SWCharString& name : names) {
      std::int32_t value = 0;
      applied += ZQConfigHelper::GetParam(name, params, actual, nullptr, false, nullptr, value);
    }
  }
};

// Adds an object to the array in the property `id` of `bag`.
CWireObject& Add(CWireObject& bag, int id) {
  CWireObject& array = bag.SetPropBag(id);
  std::int32_t count = 0;
  array.GetPropLong(ZQ_TOTAL, count);
  array.SetPropLong(ZQ_TOTAL, ++count);
  CWireObject& object = array.SetPropBag(SWCharString() << count);
  for (const int number : {ZQ_ID, ZQ_OBTYPE, ZQ_OBJ_VERSION}) object.SetPropLong(number, count);
  object.SetPropString(ZQ_NAME, SWCharString(u"Name") << count);
  return object;
}

// With the service edges in the property `edgeArray`.
SAsciiString Message(int edgeArray, int edges, int parametersEach) {
  CWireObject message;
  for (const int id : {ZQ_ENTERPRISENODE, ZQ_INSTALL, ZQ_SERVICECONTAINER}) Add(message, id);
  CWireObject& server = Add(message, ZQ_SERVER);
  if (edgeArray == ZQ_HOSTED_SERVICES) Add(server, ZQ_CONFIGURED_CONTAINERS);
  for (int i = 0; i < edges; ++i) {
    Add(message, ZQ_SERVICES);
    CWireObject& edge = Add(server, edgeArray);
    for (int k = 0; k < parametersEach; ++k) Add(edge, ZQ_CONFIG).SetPropLong(ZQ_VALUE, k);
  }
  return message.MakeURLA();
}

// A factory that has been given a message of `edges` services with `parametersEach` parameters
// each, and an update of every parameter.
class Update {
 public:
  Update(int edges, int parametersEach)
      : m_server(new Server(m_orb)),
        m_update(Message(ZQ_ADM_UPD_ZQ_SERVICE, edges, parametersEach)),
        m_parameters(edges * parametersEach) {
    const CWireObject first(Message(ZQ_HOSTED_SERVICES, edges, parametersEach));
    m_server->triggerStateChangeNotifications(&first);
  }

  // Applies the update once.
  void operator()() const {
    const CWireObject update(m_update);
    if (!m_server->triggerStateChangeNotifications(&update) || m_server->applied != m_parameters) {
      throw std::runtime_error("the update was not applied");
    }
  }

 private:
  CORBA_ORB_var m_orb = CORBA_ORB_init();
  OBObjVar<Server> m_server;
  SAsciiString m_update;
  int m_parameters;
};

// The time for each item of a large message over that for each item of a small one.
// The items are services, or the parameters of one service.
bench::Ratio Growth(bool ofServices) {
  const auto updating = [&](int items) {
    auto update =
        ofServices ? std::make_shared<Update>(items, 1) : std::make_shared<Update>(1, items);
    return bench::Timed([update] { (*update)(); }, bench::Clock::kProcessor);
  };
  return bench::Ratio(updating(kMany), updating(kFew), bench::AcrossProcessors(0.05),
                      static_cast<double>(kFew) / kMany);
}

}  // namespace

int main() {
  std::max(Growth(true), Growth(false), [](const bench::Ratio& a, const bench::Ratio& b) {
    return a.Median() < b.Median();
  }).Print("model-growth");
}
