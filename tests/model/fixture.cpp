/*
 * Builds configuration messages out of small property bags and drives a factory with them. Object
 * and Edge make the parts, ServerObject and Full join them into a complete state, and Update wraps
 * a change to the server alone. The factory's overrides append a word to `calls` for each
 * notification, so a test can compare their order as text. Answer ties both together: it empties
 * `calls`, sends one message and turns the response or the exception into a string.
 */
#include "fixture.h"

namespace model_test {

// The bag is taken by value, so the caller's own stays as it was. A key that is already there gets
// the new value.
CWireObject Plus(CWireObject bag, Properties more) {
  for (const auto& [key, value] : more) bag.SetPropW(key.id, value.cell);
  return bag;
}

CWireObject Without(CWireObject bag, int id) {
  bag.RemovePropW(id);
  return bag;
}

CWireObject Object(int id, const char16_t* name) {
  return Bag({{ZQ_ID, id},
              {ZQ_NAME, name},
              {ZQ_CUID, SWCharString(u"#") + name},
              {ZQ_OBTYPE, 7},
              {ZQ_PARENTID, 100 + id}});
}

CWireObject Edge(int id, int version, Properties more) {
  return Plus(Bag({{ZQ_ID, id}, {ZQ_OBJ_VERSION, version}}), more);
}

// Elements are keyed from "1" and the total is added last: ROOT and LOGS become "1" and "2", with
// ZQ_TOTAL 2.
CWireObject NamedValues(std::initializer_list<std::pair<const char16_t*, Value>> values) {
  CWireObject array;
  int count = 0;
  for (const auto& [name, value] : values) {
    array.SetPropBag(SWCharString() << ++count) = Bag({{ZQ_NAME, name}, {ZQ_VALUE, value}});
  }
  return With(array, ZQ_TOTAL, count);
}

CWireObject ServerObject(Properties more) {
  const CWireObject plain = Plus(Object(kServer, u"Server"),
                                 {{ZQ_OBJ_VERSION, 5},
                                  {ZQ_HOSTED_SERVICES, Array({Edge(kAlpha, 3), Edge(kBeta, 3)})},
                                  {ZQ_CONFIGURED_CONTAINERS, Array({Edge(kBox, 3)})}});
  // The caller's properties go in last, so they can replace a default such as the hosted services.
  return Plus(plain, more);
}

CWireObject Full(const CWireObject& server) {
  // ROOT is defined by the node too, and its value wins: %ROOT% becomes /node, not /install. LOGS
  // comes from the installation only.
  const auto placeholders = NamedValues({{u"ROOT", u"/install"}, {u"LOGS", u"/logs"}});
  return Bag({
      {ZQ_SERVER, Array({server})},
      {ZQ_SERVICES, Array({Object(kAlpha, u"Alpha"), Object(kBeta, u"Beta")})},
      {ZQ_SERVICECONTAINER, Array({Object(kBox, u"Box")})},
      {ZQ_INSTALL, Array({With(Object(kInstall, u"Install"), ZQ_PLACEHOLDERS, placeholders)})},
      {ZQ_ENTERPRISENODE,
       Array({With(Object(kNode, u"Node"), ZQ_PLACEHOLDERS, NamedValues({{u"ROOT", u"/node"}}))})},
  });
}

CWireObject Update(int version, Properties more) {
  return Bag({{ZQ_SERVER, Array({Edge(kServer, version, more)})}});
}

ZQConfigBagPtr TestFactory::Send(const CWireObject& message) {
  return triggerStateChangeNotifications(Received(message).Get());
}

bool TestFactory::Publish(bool valid) {
  const StackZQConfigActualBuilder none(*this, kServiceEdge, {});
  return publishConfiguration(none, none, valid);
}

void TestFactory::disableServer(bool disabled) {
  // Noted before the base class acts, so whatever that sets off is listed after it.
  calls += disabled ? "off " : "on ";
  QUVASimpleFactory2::disableServer(disabled);
}

void TestFactory::ZQConfigChangeNotification() {
  calls += "config ";
  // A test's `onConfig` takes the place of the base class's handling and does not run in addition
  // to it.
  onConfig ? onConfig() : QUVASimpleFactory2::ZQConfigChangeNotification();
}

void TestFactory::ZQEnableNotification(bool enabled) { calls += enabled ? "enable " : "disable "; }

void TestFactory::ZQServerTokenNotification(const SWCharString& token) {
  calls += FormatText("token(%1) ", token).view();
  QUVASimpleFactory2::ZQServerTokenNotification(token);
}

void TestFactory::ZQAuditFieldsChangeNotification() { calls += "audit "; }

void ModelTest::Restart() {
  factory = new TestFactory(orb);
  // Cleared after the assignment, so that traces from replacing the old factory are not taken for
  // those of the test.
  log.Clear();
}

std::string ModelTest::Answer(const CWireObject& message) try {
  factory->calls.clear();
  const ZQConfigBagPtr response = factory->Send(message);
  return response ? Show(*response) : "ignored";
} catch (TestFactory::STATE_ERROR error) {
  return "error " + std::to_string(error);
} catch (const std::bad_alloc&) {
  return "bad_alloc";
} catch (const CWireObject::PropError&) {
  return "PropError";
}

}  // namespace model_test
