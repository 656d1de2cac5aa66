/*
 * Checks what a server can ask the factory about the model it holds: objects by kind or CUID, name
 * and id maps, edges, placeholders and the lists of required properties. Each test but the last
 * sends a model, mostly with one part altered, and then queries it; the first also queries before
 * a model has come. Results come back as lists of bags or as sequences of records, and the two
 * `Ids` overloads reduce both to ids, so that content and order are checked together.
 */
#include "fixture.h"

namespace model_test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

using QueryTest = ModelTest;

std::vector<std::int32_t> Ids(const TestFactory::BagList& objects) {
  std::vector<std::int32_t> ids;
  for (const ZQConfigBagPtr& object : objects) object->GetPropLong(ZQ_ID, ids.emplace_back());
  return ids;
}

template <class Sequence>
std::vector<std::int32_t> Ids(const OBSeqVar<Sequence>& records) {
  std::vector<std::int32_t> ids;
  for (const auto& record : *records) ids.push_back(record.uid);
  return ids;
}

TEST_F(QueryTest, FailsWithAnAssertionBeforeTheFirstMessage) {
  TestFactory& f = *factory;
  TestFactory::BagList objects;
  TestFactory::Records records;
  TestFactory::Records3 records3;
  ZQIdToNameMap names;
  ZQNameToIdMap ids;
  PlaceholderMap placeholders;
  ZQConfigBagPtr edges;
  SWCharString cuid;
  bool unused = false;
  // Takes a bool or a pointer as the result. The log must hold exactly one assertion, so a refusal
  // is reported once, and clearing it keeps that report out of the next check.
  const auto expectRefusal = [&](const auto& result, const char* report) {
    EXPECT_FALSE(result) << report;
    EXPECT_THAT(log.Assertions(), ElementsAre(HasSubstr(report)));
    log.Clear();
  };

  expectRefusal(f.getParentServiceObjects(objects, {}), "::getParentServiceObjects - service");
  expectRefusal(f.getParentEnterpriseNodeObject(records), "::getParentEnterpriseNodeObject - ");
  expectRefusal(f.getParentContainerObject(records3), "::getParentContainerObject - service");
  expectRefusal(f.getParentServiceNameAndIdMaps(names, ids, {}), "can not generate the id to name");
  expectRefusal(f.getParentEnterpriseNodeNameAndIdMaps(names, ids), "enterprise node object not");
  expectRefusal(f.getContainerEdge(u"Box"), "::getParentContainerNameAndIdMaps - Warning: cont");
  expectRefusal(f.getContainerEdge(kBox), "::getContainerEdge - server object is NULL, can not");
  expectRefusal(f.getConfigInfo(true, edges, edges, unused), "Has it been set yet?");
  expectRefusal(f.getInvertedPlaceholderMap(placeholders), "install object not yet available");
  expectRefusal(f.lookupParentServiceCUIDByName(u"A", cuid), "find service object named [A]");

  // Gives the factory an install but no node, so getPlaceholderMap passes the check that stopped
  // the inverted map above and fails at the next one.
  Answer(Without(Full(), ZQ_ENTERPRISENODE));
  log.Clear();
  expectRefusal(f.getPlaceholderMap(placeholders), "Enterprise Node object not yet available");
  EXPECT_THAT(placeholders, IsEmpty());
}

TEST_F(QueryTest, HidesAStandardServiceFromWhoeverDoesNotNameIt) {
  const CWireObject server =
      ServerObject({{ZQ_HOSTED_SERVICES, Array({Edge(kAlpha, 3), Edge(kQuelm, 3)})}});
  factory->Send(With(Full(server), ZQ_SERVICES,
                     Array({Object(kQuelm, u"QuelmService"), 5, Object(kAlpha, u"Alpha"),
                            Without(Object(kBeta, u"Beta"), ZQ_NAME)})));

  TestFactory::BagList objects;
  EXPECT_TRUE(factory->getParentServiceObjects(objects, {}));
  EXPECT_TRUE(factory->getParentServiceObjects(objects, {u"QuelmService"}));
  // Calls append to the list: Alpha and Beta from the one that names no standard service, then
  // QuelmService, Alpha and Beta. The number 5 is passed over, while Beta without a name still
  // counts as an object.
  EXPECT_THAT(Ids(objects), ElementsAre(kAlpha, kBeta, kQuelm, kAlpha, kBeta));

  ZQIdToNameMap names;
  ZQNameToIdMap ids;
  EXPECT_TRUE(factory->getParentServiceNameAndIdMaps(names, ids, {}));
  EXPECT_EQ(names, (ZQIdToNameMap{{kAlpha, u"Alpha"}}));
  EXPECT_TRUE(factory->getParentServiceNameAndIdMaps(names, ids, {u"QuelmService"}));
  EXPECT_EQ(ids, (ZQNameToIdMap{{u"Alpha", kAlpha}, {u"QuelmService", kQuelm}}));

  // This lookup does not ask for standard services, so the name leads nowhere. An id needs no name
  // map.
  EXPECT_FALSE(factory->getServiceEdge(u"QuelmService"));
  EXPECT_TRUE(factory->getServiceEdge(kQuelm));
}

TEST_F(QueryTest, FindsObjectsByCuidAndCuidsByName) {
  const auto shared = [](const CWireObject& object) { return With(object, ZQ_CUID, u"#Box"); };
  factory->Send(Plus(Full(), {{ZQ_SERVICES, Array({Without(Object(9, u"Beta"), ZQ_CUID),
                                                   shared(Object(kAlpha, u"Alpha")),
                                                   shared(Object(kBeta, u"Beta"))})},
                              {ZQ_ENTERPRISENODE, Array({shared(Object(kNode, u"Node"))})}}));
  TestFactory::BagList objects;
  EXPECT_TRUE(factory->lookupSmartServerObjectsByCUID({u"#Install", u"#box", u"#Box", u"#Server"},
                                                      objects));
  // Results follow the order of the request, and a shared CUID yields both services and the
  // container. #box finds nothing, since case matters. The node has #Box too, but is not in the
  // list.
  EXPECT_THAT(Ids(objects), ElementsAre(kInstall, kAlpha, kBeta, kBox, kServer));

  SWCharString cuid = u"-";
  EXPECT_FALSE(factory->lookupParentServiceContainerCUIDByName(u"box", cuid));
  EXPECT_EQ(cuid, u"-");
  // Object 9 is the first Beta but has no CUID, so the search goes on to the second.
  EXPECT_TRUE(factory->lookupParentServiceCUIDByName(u"Beta", cuid));
  EXPECT_EQ(cuid, u"#Box");
  EXPECT_TRUE(factory->lookupParentServiceContainerCUIDByName(u"Box", cuid));
}

TEST_F(QueryTest, HandsObjectsOutAsRecordsInReverse) {
  const CWireObject beta =
      Plus(Object(kBeta, u"Beta"), {{ZQ_OBTYPE, 65537}, {ZQ_CONFIG, Array({1})}});
  factory->Send(With(Full(), ZQ_SERVICES, Array({Object(kAlpha, u"Alpha"), beta})));

  TestFactory::Records records;
  TestFactory::Records3 records3;
  ASSERT_TRUE(factory->getParentServiceObjects(records));
  ASSERT_TRUE(factory->getParentServiceObjects(records3));
  const auto expectBetaFirst = [&](const auto& held, const CWireObject& bag) {
    EXPECT_THAT(Ids(held), ElementsAre(kBeta, kAlpha));
    EXPECT_EQ(SWCharString(held[0].name.view()), u"Beta");
    EXPECT_EQ(held[0].parentId, 100u + kBeta);
    // 65537 is 0x10001, which is 1 when cut to 16 bits.
    EXPECT_EQ(held[0].objType, 1);
    EXPECT_EQ(Show(bag), Show(beta));
  };
  expectBetaFirst(records, CWireObject(records[0].propBag));
  expectBetaFirst(records3, CWireObject(SAsciiString(records3[0].propBag.view())));
  EXPECT_STREQ(records3[0].scheduleInfo.in(), "");

  EXPECT_TRUE(factory->getParentEnterpriseNodeObject(records3));
  // The services' records are gone: unlike a list of bags, a sequence of records is replaced by
  // the next call, not appended to.
  EXPECT_THAT(Ids(records3), ElementsAre(kNode));
  EXPECT_TRUE(factory->getParentContainerObject(records));
  EXPECT_THAT(Ids(records), ElementsAre(kBox));

  factory->Send(With(Full(), ZQ_SERVICES, Array({Without(beta, ZQ_PARENTID)})));
  EXPECT_FALSE(factory->lookupSmartServerObjectsByCUID({u"#Node", u"#Beta", u"#Box"}, {}, records));
  // Beta cannot become a record without ZQ_PARENTID. The lookup fails there, with the node's
  // record kept and none for Box.
  EXPECT_THAT(Ids(records), ElementsAre(kNode));
  EXPECT_THAT(log.Assertions(),
              ElementsAre("ConvertFromWireObject - src is missing ZQ_PARENTID property"));
}

TEST_F(QueryTest, PutsTheNodesPlaceholdersOverTheInstalls) {
  // The second member, BAD, has no value. The total has to be raised to 2, or the list would not
  // count it.
  const CWireObject definitions =
      With(With(NamedValues({{u"ROOT", u"/logs"}}), u"2", Bag({{ZQ_NAME, u"BAD"}})), ZQ_TOTAL, 2);
  factory->Send(With(Full(), ZQ_ENTERPRISENODE, Array({Bag({{ZQ_PLACEHOLDERS, definitions}})})));

  PlaceholderMap map{{u"OWN", u"1"}, {u"LOGS", u"2"}};
  EXPECT_TRUE(factory->getPlaceholderMap(map));
  // The result is merged into the caller's map: OWN stays, LOGS is overwritten and ROOT is new.
  EXPECT_EQ(map, (PlaceholderMap{{u"OWN", u"1"}, {u"LOGS", u"/logs"}, {u"ROOT", u"/logs"}}));
  EXPECT_THAT(log.Assertions(), ElementsAre(HasSubstr("value for placeholder BAD")));

  map.clear();
  EXPECT_TRUE(factory->getInvertedPlaceholderMap(map));
  // LOGS and ROOT have the same value, so they compete for one key, and ROOT is the one kept.
  EXPECT_EQ(map, (PlaceholderMap{{u"/logs", u"ROOT"}}));
}

TEST_F(QueryTest, SharesNothingThatCanChange) {
  const CWireObject edge = Edge(kAlpha, 3, {{ZQ_CONFIG, Array({})}});
  CWireObject message = Full(ServerObject({{ZQ_HOSTED_SERVICES, Array({edge})}}));
  // Passes the test's own bag instead of going through Send. Emptying the Box object in it
  // afterwards must not reach the factory, and neither must a change to an edge that was handed
  // out.
  factory->triggerStateChangeNotifications(&message);

  message.SetPropBag(ZQ_SERVICECONTAINER).SetPropBag(u"1").RemoveAll();
  EXPECT_TRUE(factory->getContainerEdge(u"Box"));
  factory->getServiceEdge(kAlpha)->SetPropBag(ZQ_CONFIG).RemoveAll();
  EXPECT_EQ(Show(*factory->getServiceEdge(kAlpha)), Show(edge));
}

TEST_F(QueryTest, AppendsTheRequiredProperties) {
  TestFactory::PropertyIdList ids;
  TestFactory::GetRequiredServerProperties(ids);
  TestFactory::GetRequiredServiceProperties(ids);
  TestFactory::GetRequiredInstallProperties(ids);
  TestFactory::GetRequiredEnterpriseNodeProperties(ids);
  TestFactory::GetRequiredContainerProperties(ids);
  // One list collects the results of five calls, in call order. 2457, 2514, 2518 and 3744 occur
  // twice, so ids are added without a check for repeats.
  EXPECT_THAT(
      ids, testing::ElementsAreArray({2458, 2510, 36, 238, 235, 2392, 2396, 2518, 2514, 3744, 2394,
                                      2849, 2515, 2457, 2457, 2514, 3744, 2518}));
}

}  // namespace
}  // namespace model_test
