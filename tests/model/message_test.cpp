/*
 * Drives a factory through series of messages and checks which ones it accepts, ignores or
 * refuses, which hooks it runs and what it answers. Small builders vary the fixture's model in one
 * respect, and the outcome is compared as text, so an extra property fails a test as surely as a
 * missing one. Model, token and published state stay in the factory between messages, so the order
 * of sends matters, and Restart parts the cases that must not affect each other. The last tests
 * damage a good message property by property and read an edge array directly.
 */
#include <limits>

#include "fixture.h"
#include "veklibhelper/model/edges.h"

namespace model_test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

using MessageTest = ModelTest;

std::string Response(int version, Properties more = {}) {
  return Show(Plus(Bag({{ZQ_OBJ_VERSION, version}}), more));
}

CWireObject ServiceUpdate(int version, const CWireObject& edge) {
  return Update(version, {{ZQ_ADM_UPD_ZQ_SERVICE, Array({edge})}});
}

CWireObject Target(int version, bool disabled) {
  return Update(version, {{ZQ_DISABLED_TARGET, disabled}});
}

TEST_F(MessageTest, FollowsSequencesOfMessages) {
  struct Step {
    CWireObject message;
    std::string answer;
    const char* calls = "";
    const char* report = "";
  };
  const Step first{Full(), Response(5), "off "};
  // An empty ZQ_CONFIG still brings on the configuration hook, but leaves no parameter unapplied,
  // so the configuration counts as valid.
  const CWireObject noParameters = Edge(kAlpha, 3, {{ZQ_CONFIG, Array({})}});
  // The default hooks apply no parameters, so Size counts as unapplied: ZQ_CONFIG_ERROR becomes 1
  // and the server turns itself off. Version 4 puts the edge above the stored 3.
  const CWireObject parameters = Edge(kAlpha, 4, {{ZQ_CONFIG, NamedValues({{u"Size", 1}})}});
  const Step enabled{
      With(Full(ServerObject({{ZQ_DISABLED_TARGET, false}})), ZQ_TOKEN, u"T"),
      Response(5, {{ZQ_DISABLED, false}, {ZQ_CONFIG_ERROR, 0}, {ZQ_RUNNING_STATUS, 0}}),
      "enable token(T) config on "};
  // A first message that lacks one server property is still accepted. The gap shows with the
  // second: without a stored version or stored edges it is ignored, and without ZQ_OBTYPE the
  // configuration ends in bad_alloc.
  const auto without = [](int id) { return Full(Without(ServerObject(), id)); };

  // Each step relies on what the earlier ones stored. Under "versions" the server is at 5 and
  // Beta's edge at 3. Version 6 with Beta at 2 is ignored and not stored, since version 5 with
  // Beta at 3 is accepted right after it; equal versions pass. Edge 99 is unknown, so its version
  // 0 does not hold back version 7, and after that 6 is too low.
  const std::pair<const char*, std::vector<Step>> sequences[] = {
      {"an update before the first model leaves its other objects",
       {{Full(Edge(kServer, 5, {{ZQ_ADM_UPD_ZQ_SERVICE, Array({})}})), "error 2", "",
         "not yet initialized"},
        {Bag({{ZQ_SERVER, Array({ServerObject()})}}), Response(5), "off "}}},
      {"a model that comes in pieces",
       {{Update(5), "error 1", "", "ExceptForServer - missing enterprise node"},
        {Without(Full(), ZQ_INSTALL), "error 1", "", "missing install"},
        {Without(Full(), ZQ_SERVER), "error 1", "", "missing server object"},
        {Without(Full(), ZQ_INSTALL), Response(5), "off "}}},
      {"versions",
       {first,
        {Target(4, false), "ignored", "", "higher version"},
        {ServiceUpdate(6, Edge(kBeta, 2)), "ignored", "", "edges version check failed"},
        {Update(6, {{ZQ_CONFIGURED_CONTAINERS, Array({Edge(kBox, 2)})}}), "ignored"},
        {ServiceUpdate(6, Bag({{ZQ_ID, kBeta}})), "ignored", "", "incoming edge is missing"},
        {ServiceUpdate(5, Edge(kBeta, 3)), Response(5), "off "},
        {ServiceUpdate(7, Edge(99, 0)), Response(7), "off "},
        {Update(6), "ignored"}}},
      {"disable and enable",
       {enabled,
        {Update(6), Response(6), "on "},
        {Target(7, true), Response(7, {{ZQ_DISABLED, true}, {ZQ_DISABLED_TARGET, true}}),
         "disable token(T) off "},
        {Update(7), Response(7), "off "},
        {Target(8, false), Response(8, {{ZQ_DISABLED, false}}), "enable token(T) on "}}},
      {"parameters that nobody applies",
       {enabled,
        {Update(6, {{ZQ_DISABLED_TARGET, false}, {ZQ_ADM_UPD_ZQ_SERVICE, Array({parameters})}}),
         Response(6, {{ZQ_DISABLED, true},
                      {ZQ_DISABLED_TARGET, true},
                      {ZQ_CONFIG_ERROR, 1},
                      {ZQ_RUNNING_STATUS, 0},
                      {ZQ_ADM_UPD_ZQ_SERVICE, Array({})}}),
         "config off off enable token(T) config off off off ", "services with ZQ_CONFIG"},
        // Valid again, but the target has been raised.
        {ServiceUpdate(7, With(noParameters, ZQ_OBJ_VERSION, 4)),
         Response(
             7, {{ZQ_CONFIG_ERROR, 0}, {ZQ_RUNNING_STATUS, 0}, {ZQ_ADM_UPD_ZQ_SERVICE, Array({})}}),
         "config off "}}},
      {"a container's parameters that nobody applies",
       {first,
        {Update(6, {{ZQ_ADM_UPD_ZQ_SERVICECONTAINER, Array({With(parameters, ZQ_ID, kBox)})}}),
         Response(6, {{ZQ_DISABLED, true},
                      {ZQ_DISABLED_TARGET, true},
                      {ZQ_CONFIG_ERROR, 1},
                      {ZQ_RUNNING_STATUS, 0}}),
         "config off off off ", "whose container has"}}},
      {"no version", {{without(ZQ_OBJ_VERSION), "{ }", "off "}, {Full(), "ignored"}}},
      {"no service edges",
       {{without(ZQ_HOSTED_SERVICES), Response(5), "off "}, {Full(), "ignored"}}},
      {"no container edges",
       {{without(ZQ_CONFIGURED_CONTAINERS), Response(5), "off "},
        {Full(), "ignored", "", "missing its container edges"}}},
      {"no type",
       {{without(ZQ_OBTYPE), Response(5), "off "},
        {ServiceUpdate(6, noParameters), "bad_alloc", "config ", "Missing zq_obtype"}}},
  };

  for (const auto& [name, steps] : sequences) {
    Restart();
    for (const Step& step : steps) {
      SCOPED_TRACE(name + (", message " + std::to_string(&step - steps.data())));
      log.Clear();
      EXPECT_EQ(Answer(step.message), step.answer);
      EXPECT_EQ(factory->calls, step.calls);
      EXPECT_TRUE(log.Asserted(step.report) || log.Traced(step.report)) << step.report;
    }
  }
  EXPECT_FALSE(factory->triggerStateChangeNotifications(nullptr));
}

TEST_F(MessageTest, KeepsAnObjectWhoseReplacementIsMalformed) {
  const CWireObject other = Object(9, u"Other");
  // Pairs a replacement for the node with the assertions it must cause, in order. An empty array
  // is neither an error nor a replacement. A total of 2 or -1 is refused as not unique.
  const std::pair<Value, std::vector<std::string>> cases[] = {
      {Array({}), {}},
      {4,
       {"ExtractObjectBagFromModelObjects - requested array [prop id 2277] is not a property bag",
        "ExtractEnterpriseNode - error while finding services in model property bag"}},
      {Without(Array({other}), ZQ_TOTAL),
       {"ExtractEnterpriseNode - malformed zq_total array for services"}},
      {Array({other, other}),
       {"ExtractEnterpriseNode - enterprise node is not unique; can not extract node."}},
      {With(Array({other}), ZQ_TOTAL, -1),
       {"ExtractEnterpriseNode - enterprise node is not unique; can not extract node."}},
      {Array({u"text"}), {"ExtractEnterpriseNode - Malformed enterprise node array"}},
  };
  factory->Send(With(Full(), ZQ_TOKEN, u"T"));
  for (const auto& [array, assertions] : cases) {
    log.Clear();
    // The token in this message is a number, not text, so it must leave T in place. The message
    // itself is accepted, at the same version 5 as the stored server.
    EXPECT_EQ(Answer(Plus(Update(5), {{ZQ_ENTERPRISENODE, array}, {ZQ_TOKEN, 1}})), Response(5));
    EXPECT_EQ(log.Assertions(), assertions);
    ZQIdToNameMap names;
    ZQNameToIdMap ids;
    EXPECT_TRUE(factory->getParentEnterpriseNodeNameAndIdMaps(names, ids));
    EXPECT_EQ(ids, (ZQNameToIdMap{{u"Node", kNode}}));
  }
  EXPECT_EQ(factory->getServerToken(), u"T");
}

TEST_F(MessageTest, StoresTheTokenAndTheObjectsOfAMessageThatItIgnores) {
  factory->Send(Full());
  const CWireObject uncounted = Without(Array({Object(kAlpha, u"Alpha")}), ZQ_TOTAL);
  // Version 4 is below the stored 5, so the server object is ignored, but the token and the
  // services are taken all the same.
  EXPECT_EQ(Answer(Plus(Update(4), {{ZQ_TOKEN, u"T"}, {ZQ_SERVICES, uncounted}})), "ignored");
  EXPECT_EQ(factory->getServerToken(), u"T");
  EXPECT_FALSE(factory->getServiceEdge(u"Alpha"));
  EXPECT_THAT(log.Assertions(),
              ElementsAre("ExtractServices - malformed zq_total array for services"));
}

TEST_F(MessageTest, ReplacesTheParametersOfKnownEdgesOnly) {
  const auto size = [](int value) { return NamedValues({{u"Size", value}}); };
  // An empty hook replaces the default one, which would turn the server off over parameters that
  // nobody applies.
  factory->onConfig = [] {};
  factory->Send(Full());
  factory->Send(
      ServiceUpdate(5, Edge(kAlpha, 3, {{ZQ_CONFIG, NamedValues({{u"A", 1}, {u"B", 2}})}})));

  // Of the two forms, the full one is checked and the update one is merged.
  factory->Send(Update(6, {{ZQ_HOSTED_SERVICES, Array({Edge(kAlpha, 3, {{ZQ_CONFIG, size(1)}})})},
                           {ZQ_ADM_UPD_ZQ_SERVICE,
                            Array({u"text", Edge(99, 1, {{ZQ_CONFIG, size(9)}}), Edge(kBeta, 2),
                                   Edge(kAlpha, 8, {{ZQ_CONFIG, size(2)}, {ZQ_NAME, u"N"}})})}}));
  // Alpha had A and B. The update's ZQ_CONFIG replaces them as a whole, and the version goes from
  // 3 to 8. Neither the Size of 1 from the full form nor ZQ_NAME reaches the stored edge.
  EXPECT_EQ(Show(*factory->getServiceEdge(kAlpha)), Show(Edge(kAlpha, 8, {{ZQ_CONFIG, size(2)}})));
  // Beta goes down from 3 to 2: the version check looked at the full form, which does not list
  // Beta.
  EXPECT_EQ(Show(*factory->getServiceEdge(kBeta)), Show(Edge(kBeta, 2)));
  EXPECT_FALSE(factory->getServiceEdge(99));
}

TEST_F(MessageTest, LooksAtTheParametersOfARepeatedEdgeOnce) {
  const CWireObject edge = Edge(kAlpha, 3, {{ZQ_CONFIG, NamedValues({{u"Size", 1}})}});
  factory->Send(Full(ServerObject({{ZQ_HOSTED_SERVICES, Array({edge, edge, edge})}})));
  EXPECT_THAT(log.Assertions(),
              ElementsAre(HasSubstr("MUST override"), HasSubstr("server will be disabled")));
}

TEST_F(MessageTest, HoldsAProcessingRequestUntilItIsAnswered) {
  const CWireObject request = Edge(kBox, 4, {{ZQ_PROCESSING_CONFIG, Bag({{ZQ_NAME, u"Do"}})}});
  const CWireObject result = Bag({{ZQ_ID, kBox}, {ZQ_PROCESSING_CONFIG, Bag({{ZQ_STATUS, 1}})}});
  const CWireObject reply = Bag({{ZQ_ADM_UPD_ZQ_SERVICECONTAINER, Array({result})}});
  factory->Send(Full());
  // Set after the first message, so it runs for the update alone. The request has to be read here,
  // because answering it removes it from the stored edge.
  factory->onConfig = [&] {
    EXPECT_EQ(Show(*factory->getContainerEdge(u"Box")), Show(request));
    EXPECT_TRUE(factory->Publish(true));
    EXPECT_FALSE(factory->publishProcessingConfiguration(nullptr));
    EXPECT_TRUE(factory->publishProcessingConfiguration(&reply));
  };

  // The factory adds the edge's version, 4, to the result. It does so in a copy, as the check on
  // `result` below shows.
  EXPECT_EQ(
      Answer(Update(6, {{ZQ_ADM_UPD_ZQ_SERVICECONTAINER, Array({request})}})),
      Response(6, {{ZQ_ADM_UPD_ZQ_SERVICECONTAINER, Array({With(result, ZQ_OBJ_VERSION, 4)})}}));
  EXPECT_EQ(Show(*factory->getContainerEdge(kBox)), Show(Edge(kBox, 4)));
  EXPECT_FALSE(result.isExistingPropName(ZQ_OBJ_VERSION));
  EXPECT_THAT(log.Assertions(), IsEmpty());
}

TEST_F(MessageTest, TellsOfAuditSettingsThatCameWithTheServices) {
  const CWireObject plain = With(Object(14, u"Audit"), ZQ_CUID, u"AeQVheJwf41Bvnk6Ww1vbYs");
  const CWireObject audit = With(plain, ZQ_AUDIT_EVENT_DETAILS, Array({}));
  // The hook runs for one audit object with ZQ_AUDIT_EVENT_DETAILS in the message itself. A later
  // update without services does not repeat it, and two such objects or a plain number as settings
  // do not set it off.
  const std::pair<CWireObject, const char*> cases[] = {
      {With(Full(), ZQ_SERVICES, Array({audit})), "audit off "},
      {Update(5), "off "},
      {With(Full(), ZQ_SERVICES, Array({audit, audit})), "off "},
      {With(Full(), ZQ_SERVICES, Array({With(plain, ZQ_ENABLED_AUDIT_EVENTS, 1)})), "off "},
  };
  for (const auto& [message, calls] : cases) {
    Answer(message);
    EXPECT_EQ(factory->calls, calls);
  }
}

TEST_F(MessageTest, KeepsWhatAHookPublishedBeforeItThrew) {
  factory->onConfig = [&] {
    factory->publishServerDisabledWithError(42);
    throw std::runtime_error("hook");
  };
  EXPECT_THROW(factory->Send(Full(ServerObject({{ZQ_DISABLED_TARGET, true}}))), std::runtime_error);
  EXPECT_THAT(log.Assertions(), ElementsAre(HasSubstr("Unexpected exception")));
  // Error 42 goes out with the next response. The throwing hook is still set, so this also shows
  // that an update without edges does not run it.
  EXPECT_EQ(Answer(Update(6)), Response(6, {{ZQ_DISABLED, true}, {ZQ_CONFIG_ERROR, 42}}));
}

// Every bag that results from damaging one property of `bag`, at any depth.
std::vector<CWireObject> Damaged(const CWireObject& bag) {
  std::vector<CWireObject> results;
  for (const auto& [id, cell] : bag.GetPropertyIterator()) {
    results.push_back(Without(bag, id));
    for (const Value& value :
         {Value(u"text"), Value(-1), Value(std::numeric_limits<int>::max()), Value(Bag({}))}) {
      results.push_back(With(bag, id, value));
    }
    if (!bag.isBagProp(id)) continue;
    results.push_back(With(bag, id, ReadOnly(bag.GetPropBag(id))));
    // A bag with one plain property gives 5 results: one removal and four values. A bag that holds
    // that bag as its one property gives 11: its own 5, the read-only one and the 5 from inside.
    for (const CWireObject& inner : Damaged(bag.GetPropBag(id))) {
      results.push_back(With(bag, id, inner));
    }
  }
  return results;
}

TEST_F(MessageTest, SurvivesAnyOneFaultInAMessage) {
  const CWireObject edge = Edge(kAlpha, 3, {{ZQ_CONFIG, NamedValues({{u"Size", 1}})}});
  const CWireObject good =
      Full(ServerObject({{ZQ_DISABLED_TARGET, false}, {ZQ_HOSTED_SERVICES, Array({edge})}}));
  for (const CWireObject& message : Damaged(good)) {
    Restart();
    // The answers are not compared, since a damaged message may be accepted or ignored; both sends
    // just have to finish.
    Answer(message);
    Answer(good);

    // Later on, no fault adds an edge or takes one away.
    Restart();
    Answer(good);
    Answer(message);
    ASSERT_TRUE(factory->getServiceEdge(kAlpha) && factory->getContainerEdge(kBox));
    ASSERT_FALSE(factory->getServiceEdge(-1) || factory->getContainerEdge(-1));
    // A count damaged to the largest int must not lead to one assertion for each absent member.
    ASSERT_LT(log.Assertions().size(), 20u) << Show(message);
  }
}

TEST_F(MessageTest, ListsTheIdsOfEdgesUpToTheFirstMemberThatIsNone) {
  std::vector<std::int32_t> ids;
  // A number is itself an id. The empty bag at position 2, counted from 1, is reported and
  // skipped. The text ends the listing, so 5 is left out.
  EnumPropertyIdsInEdgesBag(Array({4, Bag({}), Edge(9, 1), u"text", 5}), ids);
  EXPECT_THAT(ids, ElementsAre(4, 9));
  EXPECT_THAT(log.Assertions(), ElementsAre(HasSubstr("index [2]"), HasSubstr("badly structured")));
}

}  // namespace
}  // namespace model_test
