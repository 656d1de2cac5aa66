/*
 * Stands in for the manager, the directories and the central servers that the handlers and the
 * controller talk to, all within this process. A look-up takes its rows from a scripted directory,
 * and the references in those rows lead over the ORB to scripted servers, which log each operation
 * before they answer or throw. Hooks run in the middle of these steps, so a test can change state
 * at a chosen moment. The fixture publishes its manager on construction and withdraws it on
 * destruction.
 */
#include "location/fixture.h"

#include <utility>

#include "platform/base/string_helper.h"
#include "vekframework/core/framework_errors.h"
#include "vekframework/location/server_calls.h"

namespace location_test {
namespace {

Text Joined(const OBWStrSeq& texts) {
  std::vector<Text> items;
  for (const CORBA_WString_var& text : texts) items.emplace_back(text.view());
  return JoinStrings(items, u",");
}

}  // namespace

std::string Narrow(WideText text) { return ToSAnsiString(text).c_str(); }

Strings Column(const BagSet& bags, int id) {
  Strings column;
  for (const BagPtr& bag : bags) column.push_back(Narrow(ReadText(*bag, id)));
  return column;
}

Strings Validities(const AbstractServerHandler& handler, int nameId) {
  BagSet all;
  handler.getServers()->bags(all);
  Strings shown;
  for (const BagPtr& bag : all) {
    shown.push_back(Narrow(ReadText(*bag, nameId) + u"=" + ReadText(*bag, ZQ_SERVER_VALID)));
  }
  return shown;
}

// Has the controller find the central server's reference, then asks the factory behind it for the
// service. A failure on the way goes to the caller as it is.
CORBA_Object_var TestManager::getUnmanagedService(const Text& svc, ServerSpecPtr& spec,
                                                  const Text& uri) {
  const CORBA_Object_var object = ObjectOf(*m_orb, controller.getQUVAFactoryIOR(spec, uri));
  const OBObjVar<ImplServ_QUVAFactory> factory = ImplServ_QUVAFactory::_narrow(object);
  return factory->newService(svc.c_str(), uri.c_str());
}

void TestManager::getServiceInfo(IServiceMgr::CookiesByServer* wanted) {
  // Asserts, unless the caller has let go of the read side.
  if (m_lock.lockModify()) m_lock.releaseLock();
  for (const auto& [server, set] : *wanted) *set = cookies[server];
}

bool TestManager::lockModify() {
  // The hook is emptied before it runs, so one that itself comes to take the write side does not
  // start itself again.
  if (beforeWriting) std::exchange(beforeWriting, nullptr)();
  return m_lock.lockModify();
}

void ScriptedDirectory::find(const ServerSpecPtr& spec, const Text& uri, const Text& selectList,
                             int, BagArray& out) {
  {
    // Loads ask their directories with the cache lock let go, so several may ask at once.
    const std::lock_guard guard(m_askedMutex);
    // Noted before the hook and the failures below, so `asked` also lists requests that got no
    // rows.
    asked.push_back(Narrow(spec->getDXN() + u"/" + spec->getKind() + u"/" + spec->getName()));
    lastUri = uri;
    lastSelectList = selectList;
  }
  // Runs outside the mutex, so a hook that waits does not hold up other loads, and before the
  // checks, so it can still change `down` or `mute` for this very request.
  if (onFind) onFind(spec);
  if (down.contains(spec->getDXN())) ThrowNoIOR(spec->getDXN().c_str());
  if (mute.contains(spec->getDXN())) return;

  // An empty kind or name in the spec fits each row: kind "glt" without a name gives all "glt"
  // rows.
  const auto fits = [](const BagPtr& row, int id, const Text& wanted) {
    return wanted.empty() || ReadText(*row, id) == wanted;
  };
  for (const BagPtr& row : rows) {
    if (fits(row, ZQ_SERVER_KIND, spec->getKind()) && fits(row, ZQ_NAME, spec->getName())) {
      // A copy, so changes that the receiver makes to its bag do not reach the script.
      out.push_back(MakeRef<CPropWireObject>(*row));
    }
  }
}

BagPtr ScriptedDirectory::AddServer(const Text& name, const Text& kind, const Text& ior) {
  const BagPtr row = rows.emplace_back(MakeRef<CPropWireObject>());
  row->SetProperty(ZQ_NAME, name);
  row->SetProperty(ZQ_SERVER_KIND, kind);
  row->SetProperty(ZQ_SERVER_IOR, ior);
  row->SetProperty(ZQ_SERVER_IS_ALIVE, 1);
  row->SetProperty(ZQ_DISABLED, false);
  return row;
}

BagPtr ScriptedDirectory::AddCentralServer(const Text& name, const Text& ior, const Text& cluster) {
  // ZQ_NAME and ZQ_SERVER_NAME differ on purpose: "hub" is stored as "object of hub" and "hub",
  // and `find` matches a spec's name against the former.
  const BagPtr row = AddServer(Text(u"object of ") + name, u"glt", ior);
  row->SetProperty(ZQ_SERVER_NAME, name);
  row->SetProperty(ZQ_CLUSTER_NAME, cluster);
  return row;
}

ScriptedServer::ScriptedServer(CORBA_ORB* orb, std::vector<Text> services)
    : QUVASimpleFactory(orb, {}, {}, {}, {}, {}, {}, {}, {}, {}, false),
      m_services(std::move(services)) {}

// The call is logged first, so a refused one counts too. `onCall` comes before the checks and may
// thus set `refuses` or `fails` for the call under way.
void ScriptedServer::Enter(const std::string& operation, const Text& arguments) {
  calls.push_back(operation + "(" + Narrow(arguments) + ")");
  if (onCall) onCall();
  if (operation == refuses) throw connection_failure(1, {}, u"refused");
  if (operation == fails) throw CORBA_TRANSIENT("broken");
}

VEK_SeqNames* ScriptedServer::getServices() {
  Enter("getServices", {});
  VEK_SeqNames_var names = new VEK_SeqNames;
  for (const Text& service : m_services) names->append(service.c_str());
  return names._retn();
}

CORBA_Object* ScriptedServer::newService(const CORBA_WChar* name, const CORBA_WChar* uri) {
  Enter("newService", Text(name) + u" " + uri);
  return OBShare(pinger.in());
}

ScriptedServer::SeqObjects* ScriptedServer::newServices(const VEK_SeqNames& names,
                                                        const VEK_SeqNames& uris) {
  Enter("newServices", Joined(names) + u" " + Joined(uris));
  SeqObjects_var objects = new SeqObjects;
  // Three names with a limit of 2 get two objects, so the caller can be given fewer than it asked
  // for.
  objects->length(std::min(names.length(), serviceLimit));
  for (CORBA_Object_var& object : *objects) object = pinger;
  return objects._retn();
}

// Bypasses `Enter`, so `refuses` and `fails` have no effect on a probe.
bool ScriptedServer::_non_existent() {
  if (onCall) onCall();
  return false;
}

void ScriptedServer::Pinger::PingEx(const SeqSessionIds& ids) {
  if (fails) throw CORBA_COMM_FAILURE();
  pings.push_back(Narrow(Joined(ids)));
}

LocationTest::LocationTest() {
  PublishManager(manager);
  controller.setDirectory(directory);
  controller.setBootstrapDirectory(bootstrap);
  // This row has no name, so only a spec that leaves the name empty finds it.
  bootstrap->AddServer(u"", u"glt", u"IOR:first");
}

// Members outlive this body, so the ORB is still there to let go of each pinger and server.
LocationTest::~LocationTest() {
  for (const auto& server : m_servers) {
    manager->getORB()->disconnect(server->pinger);
    manager->getORB()->disconnect(server);
  }
  PublishManager(nullptr);
}

// `m_servers` holds a pointer to the server, so the reference returned stays good when later calls
// make the vector grow.
ScriptedServer& LocationTest::Start(std::vector<Text> services) {
  ScriptedServer& server =
      *m_servers.emplace_back(new ScriptedServer(manager->getORB(), std::move(services)));
  server.ior = IOROf(&server);
  return server;
}

Text LocationTest::DeadIOR() const {
  return Text(u"corbaloc::127.0.0.1:") << m_deadPort.Port() << u"/gone";
}

Text LocationTest::IOROf(const CORBA_Object* object) const {
  return Veklibhelper500::IOROf(*manager->getORB(), object);
}

ServerSpecPtr LocationTest::Spec(const Text& name, const Text& kind, const Text& dxn,
                                 const Text& cluster) {
  return MakeRef<ServerSpec>(name, kind, dxn, cluster);
}

Strings LocationTest::Found(IServerHandler& handler, const ServerSpecPtr& spec, bool filterValid) {
  BagSet found;
  const bool result = handler.queryServer(spec, filterValid, found);
  EXPECT_EQ(result, !found.empty());
  return Column(found);
}

void LocationTest::Build(IServerHandler& handler, const ServerSpecPtr& spec) {
  DirectoryPtr source = directory;
  handler.buildServerInfo(spec, u"uri of the caller", source);
}

bool LocationTest::BuildLearning(IServerHandler& handler, const ServerSpecPtr& spec,
                                 ScriptedServer& asked, const std::function<void()>& learn) {
  bool isLearnt = false;
  asked.onCall = [&] {
    // The flag is set before `learn` runs, so operations that `learn` itself causes on this server
    // do not run it again.
    if (!std::exchange(isLearnt, true)) learn();
  };
  Build(handler, spec);
  asked.onCall = nullptr;
  return isLearnt;
}

}  // namespace location_test
