// A server with parameters of its own, as a host would write it.

#include <atomic>
#include <thread>

#include "fixture.h"
#include "veklibhelper/config/array_bag.h"

namespace model_test {
namespace {

constexpr std::int32_t kTooSmall = 77;

// Zero means accepted. Anything else refuses the value, and the number comes back as the
// ZQ_ERROR_ID of the published parameter. Zero threads are refused as well as negative ones, which
// the test without any good value relies on.
std::int32_t Positive(std::int32_t& value, void*) { return value > 0 ? 0 : kTooSmall; }

class JobServer : public QUVASimpleFactory2 {
 public:
  JobServer(CORBA_ORB* orb, CSmartRefCountPtr<ZQServer> host)
      : QUVASimpleFactory2(orb, u"jobs", u"job", {}, {}, {}, {}, {}, {}, {}, false, host, {}) {}

  std::int32_t threads = 0;
  std::int32_t cacheSize = 0;
  SWCharString folder;

 private:
  // Each parameter is read from a pair, the value now desired and the last one that worked, and
  // the value really in use is written to `actual`. When the desired value is refused, the last
  // good one is used and published again with the error.
  void ZQConfigChangeNotification() override {
    const CSmartRefCountPtr<ZQConfigReader> desired(getConfigReader({}));
    const CSmartRefCountPtr<ZQConfigActualReader> lastGood(getConfigActualReader({}));
    const ZQConfigParamSetUnion params(desired->getServiceParams(u"Alpha"),
                                       lastGood->getServiceParams(u"Alpha"));
    // The nested set needs a pair of its own, made from both sides of the outer one, so that Size
    // can fall back to its last good value just as Threads does.
    const ZQConfigParamSetUnion cache(params.getParamDesiredParamSetValue(u"Cache"),
                                      params.getParamLastGoodParamSetValue(u"Cache"));
    PlaceholderMap placeholders;
    getPlaceholderMap(placeholders);

    StackZQConfigActualBuilder services(*this, kServiceEdge, {});
    const StackZQConfigActualBuilder containers(*this, kContainerEdge, {});
    ZQCABParamSet& actual = services.setParamSet(u"Alpha");
    // The chain stops at the first parameter that has no usable value, so those after it are
    // neither read nor written to `actual`. A first message with 0 threads ends at Threads, and
    // the Folder and Cache steps do not run.
    const bool valid =
        GetParam(u"Threads", params, actual, Positive, false, nullptr, threads) &&
        GetPathParam(u"Folder", params, actual, placeholders, nullptr, false, nullptr, folder) &&
        GetParam(u"Size", cache, actual.setParamSetParam(u"Cache").getValue(), Positive, false,
                 nullptr, cacheSize);
    // Publication happens for an invalid outcome too, with the flag telling the two apart. The
    // container builder stays empty, because this server reads parameters of a service only.
    publishConfiguration(services, containers, valid);
  }
};

struct Host : ZQServer {
  void stop() override {}
};

class ConfiguredServerTest : public ModelTest {
 protected:
  // The central server's side knows the same names.
  ConfiguredServerTest() { factory->Send(Full()); }

  // Alpha's edge, at the version `version`.
  CWireObject DesiredEdges(int version, std::int32_t threads) const {
    ZQConfigBuilder builder(*factory, kServiceEdge);
    ZQCBParamSet& set = builder.newParamSet(u"Alpha");
    set.setLongParam(u"Threads", threads);
    set.setStringParam(u"Folder", u"%ROOT%\\jobs");
    set.setParamSetParam(u"Cache").getValue().setLongParam(u"Size", 64);
    CWireObject edges;
    EXPECT_TRUE(builder.toPropertyBag(edges));
    // Alpha is the only set built, so its edge is element 1. The version is not part of the
    // parameters and is put on the finished edge.
    edges.SetPropBag(u"1").SetPropLong(ZQ_OBJ_VERSION, version);
    return edges;
  }

  // The response is dereferenced at once, so only messages that the server answers may go through
  // here. An ignored message yields a null response.
  ZQConfigBagPtr Send(const CWireObject& message) const {
    return Received(*server->triggerStateChangeNotifications(Received(message).Get()));
  }

  // The edge given here replaces the default hosted services of ServerObject, so Beta has no edge
  // at first. Version 5 is the starting point, and the updates that follow count up from 6.
  ZQConfigBagPtr SendFirst(std::int32_t threads) const {
    return Send(Full(ServerObject(
        {{ZQ_DISABLED_TARGET, false}, {ZQ_HOSTED_SERVICES, DesiredEdges(5, threads)}})));
  }

  ZQConfigBagPtr SendUpdate(int version, std::int32_t threads) const {
    return Send(Update(version, {{ZQ_ADM_UPD_ZQ_SERVICE, DesiredEdges(version, threads)}}));
  }

  static std::int32_t Threads(const auto& reader) {
    std::int32_t threads = 0;
    EXPECT_TRUE(
        reader->getServiceParams(u"Alpha")->getParam(u"Threads")->getLong()->getValue(threads));
    return threads;
  }

  // The host has to be declared before the server: members are initialised in this order, and the
  // server's constructor takes the host.
  const CSmartRefCountPtr<Host> host = MakeRef<Host>();
  OBObjVar<JobServer> server = new JobServer(orb, host);
};

TEST_F(ConfiguredServerTest, AppliesItsParametersAndKeepsTheLastGoodOnes) {
  const auto applied = [](const char16_t* name, Value value) {
    return Bag({{ZQ_NAME, name}, {ZQ_VALUE, value}, {ZQ_REQUIRES_RESTART, false}});
  };
  const auto expectPublished = [&](const ZQConfigBagPtr& response, const CWireObject& threads) {
    EXPECT_EQ(Show(response->GetPropBag(ZQ_ADM_UPD_ZQ_SERVICE)
                       .GetPropBag(u"1")
                       .GetPropBag(ZQ_CONFIG_ACTUAL)),
              Show(Array({threads, applied(u"Folder", u"%ROOT%\\jobs"),
                          Bag({{ZQ_NAME, u"Cache"}, {ZQ_VALUE, Array({applied(u"Size", 64)})}})})));
    EXPECT_FALSE(server->isDisabled());
  };

  expectPublished(SendFirst(4), applied(u"Threads", 4));
  EXPECT_EQ(server->folder, u"/node/jobs");
  EXPECT_EQ(server->cacheSize, 64);

  const CWireObject refusal = Bag({{ZQ_BAD_VALUE, -1}, {ZQ_ERROR_ID, kTooSmall}});
  // Positive refuses -1 with 77. The 4 of the first message stays in force and is published again,
  // now with the refused value and the error number beside it.
  expectPublished(SendUpdate(6, -1), With(applied(u"Threads", 4), ZQ_ERROR_DESCRIPTION, refusal));
  EXPECT_EQ(server->threads, 4);

  expectPublished(SendUpdate(7, 8), applied(u"Threads", 8));
  EXPECT_EQ(server->threads, 8);
  EXPECT_THAT(log.Assertions(), testing::IsEmpty());
}

TEST_F(ConfiguredServerTest, StaysDisabledWithoutAnyGoodValue) {
  int disabled = 0;
  // `disabled` starts at 0, so a response that lacks the property fails the test as well.
  SendFirst(0)->GetPropBoolean(ZQ_DISABLED, disabled);
  EXPECT_TRUE(disabled);
  EXPECT_TRUE(server->isDisabled());
}

TEST_F(ConfiguredServerTest, LeavesAReaderAsItWasMade) {
  SendFirst(4);
  const CSmartRefCountPtr<ZQConfigReader> desired(server->getConfigReader({}));
  const CSmartRefCountPtr<ZQConfigActualReader> actual(server->getConfigActualReader({}));

  StackZQConfigActualBuilder services(*server, kServiceEdge, {});
  services.setParamSet(u"Alpha").setLongParam(u"Threads", 5);
  server->publishConfiguration(services, {*server, kContainerEdge, {}}, true);
  SendUpdate(6, 6);
  SendUpdate(7, 7);
  EXPECT_EQ(Threads(desired), 4);
  EXPECT_EQ(Threads(actual), 4);
  // A reader made earlier stays at 4 through the publication of 5 and the updates to 6 and 7.
  // Newer values are reached only by asking it for the updated information.
  EXPECT_EQ(Threads(CSmartRefCountPtr(actual->getUpdatedConfigActualInfo())), 7);
}

TEST_F(ConfiguredServerTest, DeliversEachPublicationOnceWhileOthersRead) {
  constexpr int kPublications = 200;
  SendFirst(5);

  std::atomic<bool> published = false;
  const std::jthread publisher([&] {
    for (int i = 0; i < kPublications; ++i) {
      StackZQConfigActualBuilder services(*server, kServiceEdge, {});
      const StackZQConfigActualBuilder containers(*server, kContainerEdge, {});
      // Every publication writes a parameter with a name of its own, "0" to "199", so that a lost
      // or repeated delivery can be told from the names alone.
      services.setParamSet(u"Beta").setLongParam(SWCharString() << i, i);
      EXPECT_TRUE(server->publishConfiguration(services, containers, true));
    }
    published = true;
  });
  // Destroyed before the publisher, this thread is asked to stop and joined by its destructor,
  // while everything it refers to still exists.
  const std::jthread reader([&](const std::stop_token& stop) {
    while (!stop.stop_requested()) {
      const CSmartRefCountPtr<ZQConfigReader> held(server->getConfigReader({}));
      const std::int32_t threads = Threads(held);
      TestFactory::Records3 records;
      EXPECT_TRUE(server->lookupSmartServerObjectsByCUID({u"#Server"}, {}, records));
      // Emptying the edge that was handed out must not reach the configuration itself: the held
      // reader has to show the same threads afterwards.
      server->getServiceEdge(u"Alpha")->SetPropBag(ZQ_CONFIG).RemoveAll();
      EXPECT_EQ(Threads(held), threads);
    }
  });

  ZQArray<SWCharString> delivered;
  // The version doubles as the thread count, so every update changes Threads and shows whether it
  // was applied before Send returned. Once the publisher is seen to be done, 20 more updates
  // collect what is still waiting.
  for (int version = 6, afterwards = 0; afterwards < 20; ++version) {
    if (published) ++afterwards;
    const auto response =
        Send(Update(version, {{ZQ_HOSTED_SERVICES, DesiredEdges(version, version)}}));
    EXPECT_EQ(server->threads, version);
    const CWireObject* beta =
        FindBagInArrayById(&response->GetPropBag(ZQ_ADM_UPD_ZQ_SERVICE), kBeta);
    if (!beta) continue;
    ZQCARParamSet(Retain(&beta->GetPropBag(ZQ_CONFIG_ACTUAL)), {}, kServiceEdge)
        .getParamList(delivered);
  }
  // The size shows a loss and the set shows a repeat: 199 names with one delivered twice would
  // give 200 here, but 199 in the set.
  EXPECT_EQ(delivered.size(), kPublications);
  EXPECT_EQ(ZQKeepSet(delivered.begin(), delivered.end()).size(), kPublications);
}

TEST_F(ConfiguredServerTest, PassesAStopOnAndHoldsItsHostUntilItGoes) {
  server->killServer(5);
  EXPECT_THAT(log.Traces(), testing::IsSupersetOf({"--> QUVASimpleFactory2::killServer(5)",
                                                   "--> QUVASimpleFactory::killServer(5)"}));
  // One reference is the fixture's, the other the server's. Letting go of the server must give
  // back exactly its own.
  EXPECT_EQ(host->GetRefCount(), 2);
  server = nullptr;
  EXPECT_EQ(host->GetRefCount(), 1);
}

}  // namespace
}  // namespace model_test
