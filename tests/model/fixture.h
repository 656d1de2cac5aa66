#pragma once

#include <gmock/gmock.h>

#include <functional>
#include <string>

#include "support/bag_literals.h"
#include "support/captured_log.h"
#include "veklibhelper/property_ids.h"
#include "veklibhelper/quvafactory2.h"

namespace model_test {

using namespace bag_literals;
using namespace Nimbra500;
using namespace Veklibhelper500;
using namespace Veklibhelper500::PropId;
using namespace Veklibhelper500::ZQConfigHelper;

using Properties = std::initializer_list<std::pair<PropKey, Value>>;

// The ids of the model's objects. Their CUIDs are their names with "#" in front.
inline constexpr int kServer = 1, kNode = 2, kInstall = 3;
inline constexpr int kAlpha = 11, kBeta = 12, kQuelm = 13, kBox = 21;

CWireObject Plus(CWireObject bag, Properties more);
CWireObject Without(CWireObject bag, int id);

CWireObject Object(int id, const char16_t* name);
CWireObject Edge(int id, int version, Properties more = {});

// Parameters or placeholders.
CWireObject NamedValues(std::initializer_list<std::pair<const char16_t*, Value>> values);

// At version 5, with edges at version 3 to the services Alpha and Beta and to the container Box.
CWireObject ServerObject(Properties more = {});

// A message with the whole model, and one with a server object alone.
CWireObject Full(const CWireObject& server = ServerObject());
CWireObject Update(int version, Properties more = {});

// Writes down what the library calls. Without `onConfig` it has the default hooks.
class TestFactory : public QUVASimpleFactory2 {
 public:
  explicit TestFactory(CORBA_ORB* orb)
      : QUVASimpleFactory2(orb, u"alpha", u"job", {}, {}, {}, {}, {}, {}, {}, false) {}

  // Hands over the message as it would come off the wire.
  ZQConfigBagPtr Send(const CWireObject& message);

  // Publishes no parameters.
  bool Publish(bool valid);

  void disableServer(bool disabled) override;

  std::function<void()> onConfig;
  std::string calls;

 private:
  void ZQConfigChangeNotification() override;
  void ZQEnableNotification(bool enabled) override;
  void ZQServerTokenNotification(const SWCharString& token) override;
  void ZQAuditFieldsChangeNotification() override;
};

class ModelTest : public testing::Test {
 protected:
  void Restart();

  // Sends the message, and shows the response or what came in its place.
  std::string Answer(const CWireObject& message);

  CapturedLog log;
  const CORBA_ORB_var orb = CORBA_ORB_init();
  OBObjVar<TestFactory> factory = new TestFactory(orb);
};

}  // namespace model_test
