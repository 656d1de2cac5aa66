/*
 * Checks what a server can publish about its configuration and its state, and when that reaches
 * the central server. A publication is held in the factory and goes out with the response to a
 * message, so the tests publish first, from a hook or directly, then send and look at the answer.
 * Before the first message there is no server object and publishing fails. The later tests cover
 * the trace level, which the library applies and publishes by itself unless the server does so.
 */
#include "fixture.h"

namespace model_test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class PublicationTest : public ModelTest {
 protected:
  // Publishes one parameter of a service, with these statuses.
  bool PublishFor(const char16_t* service, int serviceStatus = 0, int containerStatus = 0) {
    // A standard service such as QuelmService stays out of the name maps unless it is asked for by
    // name, and one test publishes for it.
    StackZQConfigActualBuilder services(*factory, kServiceEdge, {u"QuelmService"});
    StackZQConfigActualBuilder containers(*factory, kContainerEdge, {});
    services.setParamSet(service).setLongParam(u"Size", 1);
    services.setParamSet(service).getMessageInfo().setDisplayStatus(DISPLAYSTATUS{serviceStatus});
    containers.setParamSet(u"Box").getMessageInfo().setDisplayStatus(
        DISPLAYSTATUS{containerStatus});
    return factory->publishConfiguration(services, containers, true);
  }

  static std::vector<std::int32_t> IdsIn(const CWireObject& response, int array) {
    std::vector<std::int32_t> ids;
    // An absent array counts as an empty one. The reader's getServiceIds serves the container
    // array as well.
    if (response.isBagProp(array)) {
      ZQConfigReader(Retain(&response.GetPropBag(array)), nullptr).getServiceIds(ids);
    }
    return ids;
  }

  static CWireObject WithTraceService(const CWireObject& edges) {
    return With(Full(ServerObject({{ZQ_HOSTED_SERVICES, edges}})), ZQ_SERVICES,
                Array({Object(kAlpha, u"Alpha"), Object(kQuelm, u"QuelmService")}));
  }

  static CWireObject TraceLevel(const char16_t* level) {
    return WithTraceService(
        Array({Edge(kQuelm, 3, {{ZQ_CONFIG, NamedValues({{u"LogLevel", level}})}})}));
  }
};

TEST_F(PublicationTest, FailsBeforeTheFirstMessage) {
  const CWireObject processing;
  const ZQConfigBuilder desired(*factory, kServiceEdge);
  EXPECT_FALSE(factory->publishConfiguration(desired, desired));
  EXPECT_FALSE(factory->publishProcessingConfiguration(&processing));
  EXPECT_FALSE(factory->publishServerEnabledStatus(false));
  EXPECT_FALSE(factory->Publish(true));
  EXPECT_TRUE(log.Asserted("server infoobject not available"));
  EXPECT_TRUE(factory->isConfigStale());
  EXPECT_FALSE(factory->getDesiredEnableState());

  // The validity was recorded all the same, so no hook is asked for it.
  EXPECT_EQ(Answer(Full(ServerObject({{ZQ_DISABLED_TARGET, false}}))),
            Show(Bag({{ZQ_DISABLED, false}, {ZQ_OBJ_VERSION, 5}})));
  EXPECT_EQ(factory->calls, "enable token() on ");
}

TEST_F(PublicationTest, LetsTheServerDecideItsOwnState) {
  // `target` is the central server's first wish, true for disabled. `response` is the answer to
  // the next update, without its version, and `desiredLater` is the desired state once a second
  // update has come.
  struct Case {
    bool target;
    std::function<bool()> publish;
    CWireObject response;
    bool desiredLater;
  };
  const CWireObject disabled = Bag({{ZQ_DISABLED, true}, {ZQ_DISABLED_TARGET, true}});
  const Case cases[] = {
      {false, [&] { return factory->publishServerDisabledWithError(42); },
       With(disabled, ZQ_CONFIG_ERROR, 42), false},
      {false, [&] { return factory->publishServerDisabledWithError(0); }, disabled, false},
      {true, [&] { return factory->publishServerEnabledStatus(false); }, Bag({{ZQ_DISABLED, true}}),
       false},
      {false, [&] { return factory->publishServerEnabledStatus(true); },
       Bag({{ZQ_DISABLED, false}}), true},
      // It asks to be enabled, and stays disabled until the central server agrees.
      {true, [&] { return factory->publishServerEnabledStatus(true); },
       With(disabled, ZQ_DISABLED_TARGET, false), false},
      // A valid configuration does not take back what an invalid one has published.
      {false, [&] { return factory->Publish(false) && factory->Publish(true); },
       Plus(disabled, {{ZQ_CONFIG_ERROR, 0}, {ZQ_RUNNING_STATUS, 0}}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    Restart();
    factory->Send(Full(ServerObject({{ZQ_DISABLED_TARGET, c.target}})));
    EXPECT_TRUE(c.publish());
    EXPECT_EQ(factory->isDisabled(), !c.desiredLater);

    EXPECT_EQ(Answer(Update(6)), Show(With(c.response, ZQ_OBJ_VERSION, 6)));
    // In the first case, error 42 turns the server off at once, yet after version 6 the desired
    // state is still the central server's, enabled. After version 7 it is what the last response
    // said, disabled. That response went out once, so version 7 gets a bare answer.
    EXPECT_EQ(factory->getDesiredEnableState(), !c.target);
    EXPECT_EQ(Answer(Update(7)), Show(Bag({{ZQ_OBJ_VERSION, 7}})));
    EXPECT_EQ(factory->getDesiredEnableState(), c.desiredLater);
    EXPECT_EQ(factory->isDisabled(), !c.desiredLater);
  }
}

TEST_F(PublicationTest, EnablingTakesEffectWithTheNextResponse) {
  // The default hook would publish the configuration as valid, and the server would already be on
  // after the first message.
  factory->onConfig = [] {};
  factory->Send(Full(ServerObject({{ZQ_DISABLED_TARGET, false}})));
  EXPECT_TRUE(factory->publishServerEnabledStatus(true));
  EXPECT_TRUE(factory->isDisabled());
  factory->Send(Update(6));
  EXPECT_FALSE(factory->isDisabled());
}

TEST_F(PublicationTest, AnswersOnlyForTheEdgesThatAMessageCarries) {
  const std::tuple<CWireObject, std::vector<std::int32_t>, std::vector<std::int32_t>> cases[] = {
      {Full(), {kAlpha, kBeta}, {kBox}},
      {Update(5, {{ZQ_ADM_UPD_ZQ_SERVICE, Array({Edge(kBeta, 3)})}}), {kBeta}, {}},
      {Update(5, {{ZQ_ADM_UPD_ZQ_SERVICECONTAINER, Array({Edge(kBox, 3)})}}), {}, {kBox}},
      {Update(5), {}, {}},
  };
  factory->Send(Full());
  for (const auto& [message, services, containers] : cases) {
    // The two publications add up: the response to the full message holds both Alpha and Beta.
    // Entries for edges that a message does not carry are left out of its response.
    ASSERT_TRUE(PublishFor(u"Alpha") && PublishFor(u"Beta"));
    const ZQConfigBagPtr response = factory->Send(message);
    EXPECT_EQ(IdsIn(*response, ZQ_ADM_UPD_ZQ_SERVICE), services);
    EXPECT_EQ(IdsIn(*response, ZQ_ADM_UPD_ZQ_SERVICECONTAINER), containers);
  }
  EXPECT_THAT(log.Assertions(), IsEmpty());
}

TEST_F(PublicationTest, ReportsTheGravestStatus) {
  factory->Send(Full());
  // Service status, container status, expected result. The graver one wins, so 1 and 2 give 2, but
  // a 3 is reported as 2.
  for (const auto [services, containers, expected] : {std::array{1, 0, 1}, {1, 2, 2}, {3, 0, 2}}) {
    ASSERT_TRUE(PublishFor(u"Alpha", services, containers));
    std::int32_t status = -1;
    factory->Send(Full())->GetPropLong(ZQ_RUNNING_STATUS, status);
    EXPECT_EQ(status, expected);
  }
}

TEST_F(PublicationTest, DropsANewResponseThatCannotBeWritten) {
  factory->Send(Full());
  EXPECT_FALSE(PublishFor(u"Unknown"));
  // The status for Box could have been written, but it is dropped along with the unknown service,
  // so the answer has just its version.
  EXPECT_EQ(Answer(Full()), Show(Bag({{ZQ_OBJ_VERSION, 5}})));
}

TEST_F(PublicationTest, AppliesAndPublishesTheTraceLevel) {
  for (const char16_t* level : {u"High", u"None", u"High"}) {
    const ZQConfigBagPtr response = factory->Send(TraceLevel(level));
    log.Clear();
    factory->Send(Update(5));
    EXPECT_EQ(log.Traced("no response object published"), level == SWCharString(u"High"));

    // Members are keyed by position from 1. `edge` refers to a bag inside `response`, which has to
    // outlive it.
    const CWireObject& edge = response->GetPropBag(ZQ_ADM_UPD_ZQ_SERVICE).GetPropBag(u"1");
    const CWireObject applied =
        Bag({{ZQ_NAME, u"LogLevel"}, {ZQ_VALUE, level}, {ZQ_REQUIRES_RESTART, false}});
    EXPECT_EQ(Show(edge.GetPropBag(ZQ_CONFIG_ACTUAL)), Show(Array({applied})));
    EXPECT_EQ(Show(factory->getServiceEdge(kQuelm)->GetPropBag(ZQ_CONFIG_ACTUAL)),
              Show(Array({applied})));
  }

  // A server that publishes for the service has taken it over.
  factory->onConfig = [&] { PublishFor(u"QuelmService"); };
  factory->Send(TraceLevel(u"None"));
  // The loop ended with High, so tracing was on. Had the library applied None, this would be
  // false.
  EXPECT_TRUE(ShouldTrace(0));
}

TEST_F(PublicationTest, ReportsAStandardServiceWithoutAnEdge) {
  // Alpha's empty ZQ_CONFIG brings on the configuration, in which the library finds the
  // QuelmService object but no edge for it. That is reported, and a response is still returned.
  EXPECT_TRUE(factory->Send(WithTraceService(Array({Edge(kAlpha, 3, {{ZQ_CONFIG, Array({})}})}))));
  EXPECT_THAT(log.Assertions(), ElementsAre("configureQuelm: Cannot find the QuelmService edge",
                                            "Failed to configure QuelmService service"));
}

}  // namespace
}  // namespace model_test
