// How the time that a configuration message holds the factory's lock grows with its size.

#include <benchmark/benchmark.h>

#include <algorithm>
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

void HandleUpdate(benchmark::State& state, int edges, int parametersEach) {
  const CORBA_ORB_var orb = CORBA_ORB_init();
  const OBObjVar server = new Server(orb);
  const CWireObject first(Message(ZQ_HOSTED_SERVICES, edges, parametersEach));
  server->triggerStateChangeNotifications(&first);

  const SAsciiString text = Message(ZQ_ADM_UPD_ZQ_SERVICE, edges, parametersEach);
  for (auto _ : state) {
    const CWireObject update(text);
    if (!server->triggerStateChangeNotifications(&update) ||
        server->applied != edges * parametersEach) {
      state.SkipWithError("the update was not applied");
    }
  }
}

void Edges(benchmark::State& state) { HandleUpdate(state, state.range(), 1); }
BENCHMARK(Edges)->Arg(kFew)->Arg(kMany)->Unit(benchmark::kMillisecond);

void Parameters(benchmark::State& state) { HandleUpdate(state, 1, state.range()); }
BENCHMARK(Parameters)->Arg(kFew)->Arg(kMany)->Unit(benchmark::kMillisecond);

// The time for each item of a large message over that for each item of a small one.
double Growth(const bench::Measurements& taken, const std::string& name) {
  return taken.Seconds(name + "/" + std::to_string(kMany)) / kMany /
         (taken.Seconds(name + "/" + std::to_string(kFew)) / kFew);
}

}  // namespace

int main(int argc, char** argv) {
  const auto taken = bench::Measurements::Take(argc, argv, bench::Measurements::Clock::kProcessor);
  bench::PrintRatio("model-growth", std::max(Growth(taken, "Edges"), Growth(taken, "Parameters")));
}
