#pragma once

// What the tests of the handlers and the controller share: a manager, and directories and servers
// within this process that do as they are told.

#include <gmock/gmock.h>

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "idl/Pinger_skel.h"
#include "support/captured_log.h"
#include "support/fake_resolver.h"
#include "support/framework_failure.h"
#include "support/loopback.h"
#include "vekframework/VEKFrameworkException.h"
#include "vekframework/core/MRWLockHelper.h"
#include "vekframework/location/ServerController.h"
#include "vekframework/location/bag_access.h"
#include "veklibhelper/property_ids.h"
#include "veklibhelper/quvafactory.h"

namespace location_test {

using namespace Nimbra500;
using namespace Veklibhelper500;
using namespace Veklibhelper500::PropId;
using test_support::FailureOf;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

using Text = SWCharString;
using Strings = std::vector<std::string>;

inline constexpr int kValid = AbstractServerHandler::VALID;
inline constexpr int kInvalid = AbstractServerHandler::INVALID;
inline constexpr int kFailed = AbstractServerHandler::INVALID_FAILED;

std::string Narrow(WideText text);

// The property of each bag, in order.
Strings Column(const BagSet& bags, int id = ZQ_SERVER);

// Each server in the handler's cache as "name=validity", in order.
Strings Validities(const AbstractServerHandler& handler, int nameId = ZQ_SERVER);

// The least of a service manager. It asks a server once, and has no sessions.
class TestManager : public ManagerLinkOn<> {
 public:
  CORBA_ORB_var getORB() override { return m_orb; }
  CORBA_Object_var getUnmanagedService(const Text& svc, ServerSpecPtr& spec,
                                       const Text& uri) override;
  void getServiceInfo(IServiceMgr::CookiesByServer* wanted) override;
  ZQArray<Text> directoryRoute(const Text& dxn) override { return controller.directoryRoute(dxn); }
  void noteSilentServer(const ServerSpecPtr& spec) override {
    silenced.push_back(Narrow(spec->getName()));
    controller.markSilent(spec);
  }

  bool lock() override { return m_lock.lock(); }
  bool lockModify() override;
  void releaseLock() override { m_lock.releaseLock(); }

  ServerController controller{this};
  ZQMap<Text, ZQSet<Text>> cookies;
  Strings silenced;  // The name of each server that the manager was told of.

  // Runs once, just before the next wait for the write side.
  std::function<void()> beforeWriting;

 private:
  const CORBA_ORB_var m_orb = CORBA_ORB_init();
  OwnedLock m_lock{{"TestManager", "lock: %1", "lockModify: %1", "releaseLock: %1"}};
};

// Answers with copies of the rows of the spec's kind and name.
class ScriptedDirectory : public IDirectory {
 public:
  void find(const ServerSpecPtr& spec, const Text& uri, const Text& selectList, int,
            BagArray& out) override;

  // These give the new row, for the test to change. Its server is alive and enabled.
  BagPtr AddServer(const Text& name, const Text& kind, const Text& ior = u"IOR:none");
  BagPtr AddCentralServer(const Text& name, const Text& ior, const Text& cluster = u"@c");

  BagArray rows;
  std::set<Text> down;  // Asking one of these central servers throws IOR_FAILURE.
  std::set<Text> mute;  // These give no rows, as one whose store cannot be reached does.
  std::function<void(const ServerSpecPtr&)> onFind;

  Strings asked;  // "dxn/kind/name"
  Text lastUri;
  Text lastSelectList;

 private:
  std::mutex m_askedMutex;
};

// A factory that gives its one pinger for any service.
class ScriptedServer : public QUVASimpleFactory {
 public:
  explicit ScriptedServer(CORBA_ORB* orb, std::vector<Text> services);

  VEK_SeqNames* getServices() override;
  CORBA_Object* newService(const CORBA_WChar* name, const CORBA_WChar* uri) override;
  SeqObjects* newServices(const VEK_SeqNames& names, const VEK_SeqNames& uris) override;
  // A probe runs `onCall` too, but is not counted among the calls.
  bool _non_existent() override;

  struct Pinger : PingerEx_skel {
    void Ping(CORBA_Long) override {}
    void PingEx(const SeqSessionIds& ids) override;

    Strings pings;  // The ids of each, joined by commas.
    bool fails = false;
  };

  Text ior;
  const OBObjVar<Pinger> pinger = new Pinger;
  Strings calls;
  std::string refuses;  // The operation that raises connection_failure.
  std::string fails;    // The operation that raises a system exception.
  CORBA_ULong serviceLimit = 100;
  std::function<void()> onCall;  // Runs at the start of each operation.

 private:
  void Enter(const std::string& operation, const Text& arguments);

  const std::vector<Text> m_services;
};

class LocationTest : public testing::Test {
 protected:
  LocationTest();
  ~LocationTest() override;

  ScriptedServer& Start(std::vector<Text> services = {});

  // The reference of an object in a process that has gone.
  Text DeadIOR() const;
  Text IOROf(const CORBA_Object* object) const;

  static ServerSpecPtr Spec(const Text& name, const Text& kind, const Text& dxn = u"hub",
                            const Text& cluster = u"@c");

  // The names of the valid servers that the handler finds, or of all.
  static Strings Found(IServerHandler& handler, const ServerSpecPtr& spec, bool filterValid = true);

  void Build(IServerHandler& handler, const ServerSpecPtr& spec);
  // The same, with `learn` run at the first operation that the load asks of `asked`, while the load
  // has the cache let go. False if the load asked it nothing.
  bool BuildLearning(IServerHandler& handler, const ServerSpecPtr& spec, ScriptedServer& asked,
                     const std::function<void()>& learn);

  CapturedLog log;
  test_support::FakeResolver resolver;
  const CSmartRefCountPtr<TestManager> manager = MakeRef<TestManager>();
  ServerController& controller = manager->controller;
  const CSmartRefCountPtr<ScriptedDirectory> directory = MakeRef<ScriptedDirectory>();
  const CSmartRefCountPtr<ScriptedDirectory> bootstrap = MakeRef<ScriptedDirectory>();

 private:
  test_support::ReservedPort m_deadPort;
  std::vector<OBObjVar<ScriptedServer>> m_servers;
};

}  // namespace location_test
