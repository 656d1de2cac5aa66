// What the directories make of answers, odd ones above all, from a store within this process.

#include <gmock/gmock.h>

#include <atomic>
#include <deque>
#include <future>
#include <set>

#include "support/captured_log.h"
#include "support/descriptor_limit.h"
#include "support/loopback.h"
#include "support/manual_clock.h"
#include "vekframework/AbstractServerHandler.h"
#include "vekframework/RawDXNDirectory.h"
#include "vekframework/RawSocketDirectory.h"
#include "vekframework/VEKFrameworkException.h"
#include "vekframework/core/recovery.h"
#include "vekframework/location/manager_link.h"
#include "veklibhelper/property_ids.h"
#include "veklibhelper/server/port_listener.h"

using namespace Nimbra500;
using namespace Veklibhelper500;
using namespace Veklibhelper500::PropId;
using testing::ElementsAre;
using testing::EndsWith;
using testing::IsEmpty;

namespace {

VEK_VEKi_info_wire_ob3 Row(int id, const char16_t* name, const CWireObject& bag = CWireObject()) {
  VEK_VEKi_info_wire_ob3 row;
  row.uid = id;
  row.name = name;
  row.propBag = bag.MakeURLA().c_str();
  return row;
}

struct ScriptedStore : VEK_VEKi_InfoStoreEx3 {
  CORBA_Long queryEx3(CORBA_Long, CORBA_Long, const CORBA_WChar* query,
                      VEK_VEKi_InfoWireObjects3*& rows,
                      VEK_VEKi_InfoObjectWireIteratorEx3*&) override {
    queries.emplace_back(ToSAnsiString(query).c_str());
    if (timesOut) throw CORBA_NO_RESPONSE("no answer in time");
    if (answers.empty()) throw CORBA_TRANSIENT("no answer");
    rows = new VEK_VEKi_InfoWireObjects3;
    for (const auto& row : answers.front()) rows->append(row);
    answers.pop_front();
    return static_cast<CORBA_Long>(rows->length());
  }

  void free() override { ++freed; }
  bool _is_local() const override { return true; }

  std::deque<std::vector<VEK_VEKi_info_wire_ob3>> answers;
  std::vector<std::string> queries;
  int freed = 0;
  bool timesOut = false;
};

struct StoreKeeper : ManagerLinkOn<> {
  CORBA_Object_var getUnmanagedService(const SWCharString&, ServerSpecPtr& spec,
                                       const SWCharString&) override {
    asked.emplace_back(ToSAnsiString(spec->getDXN()).c_str());
    if (onAsk) onAsk(spec->getDXN());
    if (silent.contains(spec->getDXN())) throw CORBA_NO_RESPONSE("no answer");
    if (storeless.contains(spec->getDXN())) return nullptr;
    if (service) return service;
    return store;
  }
  CORBA_ORB_var getORB() override { return orb; }
  void getServiceInfo(IServiceMgr::CookiesByServer*) override {}
  bool lock() override { return true; }
  bool lockModify() override { return true; }
  void releaseLock() override {}
  ZQArray<SWCharString> directoryRoute(const SWCharString& dxn) override {
    return route.empty() ? ZQArray<SWCharString>{dxn} : route;
  }
  void noteSilentServer(const ServerSpecPtr& spec) override {
    marked.emplace_back(ToSAnsiString(spec->getName()).c_str());
  }
  bool hasSilenceMark(const ServerSpecPtr& spec) override {
    return std::ranges::count(marked, ToSAnsiString(spec->getName()).c_str()) > 0;
  }

  const OBObjVar<ScriptedStore> store = new ScriptedStore;
  CORBA_Object_var service;  // In place of the store.
  CORBA_ORB_var orb;
  ZQArray<SWCharString> route;
  std::set<SWCharString> silent;
  std::set<SWCharString> storeless;  // These give no service, and raise nothing.
  std::function<void(const SWCharString& dxn)> onAsk;
  std::vector<std::string> asked;
  std::vector<std::string> marked;
};

class DirectoryAnswers : public testing::Test {
 protected:
  DirectoryAnswers() { PublishManager(manager); }
  ~DirectoryAnswers() override { PublishManager(nullptr); }

  // The properties `ids` of each bag found, or the code of the failure.
  static std::string Find(IDirectory&& directory, const ServerSpec& spec, std::vector<int> ids) {
    BagArray found;
    try {
      directory.find(MakeRef<ServerSpec>(spec), u"", u"LIST", 0, found);
    } catch (const VEKFrameworkException& failure) {
      return FormatText("error %1", failure.errCode()).c_str();
    }
    SAnsiString shown;
    for (const BagPtr& bag : found) {
      for (const int id : ids) {
        SWCharString text;
        bag->GetPropString(id, text);
        shown << text << (id == ids.back() ? ';' : ',');
      }
    }
    return shown.c_str();
  }

  CapturedLog log;
  const CSmartRefCountPtr<StoreKeeper> manager = MakeRef<StoreKeeper>();
  ScriptedStore& store = *manager->store;
};

TEST_F(DirectoryAnswers, OurPropertiesReplaceReadOnlyOnesAndThoseOfAnotherKind) {
  CWireObject stubborn, cluster;
  for (const int id : {ZQ_NAME, ZQ_ID, ZQ_CLUSTER_NAME, ZQ_GROUP_ID}) {
    stubborn.SetPropDouble(id, 0.5, CWireObject::FlagOf(CWireObject::ePropReadOnly));
  }
  cluster.SetPropString(ZQ_CLUSTER_NAME, u"east");
  store.answers = {{Row(4, u"info", cluster), Row(20, u"a", stubborn)}, {Row(4, u"info", cluster)}};

  const ServerSpec spec(u"", u"glt", u"host");
  EXPECT_EQ(Find(RawDXNDirectory(), spec, {ZQ_NAME, ZQ_ID, ZQ_CLUSTER_NAME, ZQ_GROUP_ID}),
            "a,20,@east,0;");
  EXPECT_EQ(store.queries[0],
            "SELECT LIST, ZQ_CLUSTER_NAME FROM YT_SYSTEMOBJS WHERE (ZQ_ID=4) OR (ZQ_PARENTID=16 "
            "AND ZQ_SERVER_KIND = 'glt') ORDER BY ZQ_NAME ASC");
  EXPECT_EQ(Find(RawDXNDirectory(), spec, {}), "error 2");
  EXPECT_EQ(Find(RawDXNDirectory(), spec, {}), "error 10");
  EXPECT_EQ(store.freed, 3);
}

TEST_F(DirectoryAnswers, ANullInANameCannotCutOffTheQuery) {
  Find(RawDXNDirectory(), {SWCharString(u"o'\0x", 4), u"k", u"host"}, {});
  EXPECT_THAT(store.queries, ElementsAre(EndsWith("ZQ_NAME = 'o''') ORDER BY ZQ_NAME ASC")));
}

TEST_F(DirectoryAnswers, GroupListsAreReadAsFarAsTheyGo) {
  const auto group = [](const char16_t* member, const char16_t* total, std::vector<int> below) {
    CWireObject bag;
    CWireObject& members = bag.SetPropBag(ZQ_GROUP_MEMBERS);
    members.SetPropString(u"2", member);
    members.SetPropString(ZQ_TOTAL, total);
    CWireObject& subgroups = bag.SetPropBag(ZQ_SUBGROUPS);
    subgroups.SetPropString(u"1", u"no number");
    for (const int id : below) subgroups.SetPropLong(SWCharString() << id, id);
    subgroups.SetPropLong(ZQ_TOTAL, INT32_MAX);
    return Row(0, u"", bag);
  };
  store.answers = {{group(u"a", u"2", {7, 8, 9})},
                   {group(u"b", u"1", {7, 11}), group(u"c", u"2147483647", {10, 11})},
                   {group(u"D", u"2", {})},
                   {},
                   {Row(20, u"a"), Row(21, u"b"), Row(22, u"c"), Row(23, u"d")}};

  const ServerSpec spec(u"", u"k", u"host", u"", true, 7, ServerSpec::GROUP_FORCED);
  EXPECT_EQ(Find(RawDXNDirectory(), spec, {ZQ_NAME, ZQ_GROUP_ID}), "a,7;b,0;c,7;d,0;");
  EXPECT_THAT(store.queries, ElementsAre(EndsWith("in (7)"), EndsWith("in (8,9)"),
                                         EndsWith("in (11)"), EndsWith("in (10)"), testing::_));
}

// Each request to a silent central server would wait for the whole time-out, under the cache's
// write lock: the store is sought through the other members of its cluster first.
TEST_F(DirectoryAnswers, AStoreIsSoughtAlongTheRouteThatTheManagerGives) {
  manager->route = {u"two", u"three", u"hub"};
  manager->silent = {u"two"};
  store.answers = {{Row(20, u"a")}};
  EXPECT_EQ(Find(RawDXNDirectory(), {u"", u"k", u"hub", u"@c"}, {ZQ_NAME}), "a;");
  EXPECT_THAT(manager->asked, ElementsAre("two", "three"));

  // The last one's failure is the look-up's. A bootstrap entry stands for its member alone.
  manager->asked.clear();
  manager->silent = {u"two", u"three", u"hub"};
  EXPECT_EQ(Find(RawDXNDirectory(), {u"", u"k", u"hub", u"@c"}, {ZQ_NAME}), "error 10");
  EXPECT_THAT(manager->asked, ElementsAre("two", "three", "hub"));
  manager->asked.clear();
  EXPECT_EQ(Find(RawDXNDirectory(), {u"", u"k", u"hub", u"@____BOOTSTRAPCLUSTER"}, {ZQ_NAME}),
            "error 10");
  EXPECT_THAT(manager->asked, ElementsAre("hub"));
}

// A member that gives no store has not answered: the look-up goes on to the next, and a route that
// ends in one fails, also where the time has passed and the member asked counts as the last.
TEST_F(DirectoryAnswers, AMemberWithoutAStoreIsNoAnswer) {
  test_support::ManualClock clock;
  manager->silent = {u"m1"};
  manager->storeless = {u"m2"};
  const struct {
    ZQArray<SWCharString> route;
    bool isOutOfTime;
    const char* outcome;
    std::vector<std::string> asked;
  } cases[] = {
      {{u"m1", u"m2", u"m3"}, false, "a;", {"m1", "m2", "m3"}},
      {{u"m1", u"m2"}, false, "error 2", {"m1", "m2"}},
      {{u"m2", u"m3"}, true, "error 10", {"m2"}},
  };
  for (const auto& [route, isOutOfTime, outcome, asked] : cases) {
    SCOPED_TRACE(outcome);
    manager->route = route;
    manager->asked.clear();
    store.answers = {{Row(20, u"a")}};
    const RecoveryDeadline deadline{STimeSpan(1000)};
    if (isOutOfTime) clock.Advance(1000);
    EXPECT_EQ(Find(RawDXNDirectory(), {u"", u"k", u"m1", u"@c"}, {ZQ_NAME}), outcome);
    EXPECT_EQ(manager->asked, asked);
  }
}

// The load that a caller waited on ran out of its maker's time at a member without a store. It
// failed for that lack of time, so the waiter, which has plenty left, loads again and finds the
// server that the next member lists.
TEST_F(DirectoryAnswers, AWaiterWithTimeLeftLoadsOnPastAMemberWithoutAStore) {
  test_support::ManualClock clock;
  CWireObject running;
  running.SetPropLong(ZQ_SERVER_IS_ALIVE, 1);
  running.SetPropBoolean(ZQ_DISABLED, 0);
  running.SetPropString(ZQ_SERVER_KIND, u"k");
  store.answers = {{Row(20, u"a", running)}};
  manager->route = {u"m1", u"m2", u"m3"};
  manager->silent = {u"m1"};
  manager->storeless = {u"m2"};

  const auto handler = MakeRef<AbstractServerHandler>();
  DirectoryPtr directory = MakeRef<RawDXNDirectory>();
  const auto load = [&](std::int64_t budget) -> std::string {
    const RecoveryDeadline deadline{STimeSpan(budget)};
    try {
      handler->buildServerInfo(MakeRef<ServerSpec>(u"", u"k", u"m1", u"@c"), u"", directory);
    } catch (const VEKFrameworkException& failure) {
      return FormatText("error %1", failure.errCode()).c_str();
    }
    BagSet found;
    handler->queryServer(MakeRef<ServerSpec>(u"a", u"k", u"m1", u"@c"), true, found);
    return found.size() == 1 ? "a" : "nothing";
  };
  std::future<std::string> waiter;
  std::atomic<bool> hasWaiter = false;
  manager->onAsk = [&](const SWCharString& dxn) {
    if (dxn != u"m1" || hasWaiter.exchange(true)) return;
    waiter = std::async(std::launch::async, [&] { return load(600000); });
    ASSERT_TRUE(clock.WaitForSleeper(600000));
    clock.Advance(50000);
  };
  EXPECT_EQ(load(50000), "error 10");
  EXPECT_EQ(waiter.get(), "a");
  EXPECT_THAT(manager->asked, ElementsAre("m1", "m2", "m1", "m2", "m3"));
}

// A central server that froze after it gave the service would let the narrow wait for the whole
// time-out of the process, which may have none.
TEST_F(DirectoryAnswers, TheNarrowOfAStoreIsBoundedAndMarksTheServerThatLetsItPass) {
  const test_support::SilentPort frozen;
  manager->orb = CORBA_ORB_init();
  const std::string address = frozen.Reference("store");
  manager->service = manager->orb->string_to_object(address.c_str());
  EXPECT_EQ(Find(RawDXNDirectory(), {u"", u"k", u"hub", u"@c"}, {ZQ_NAME}), "error 2");
  EXPECT_THAT(manager->marked, ElementsAre("hub"));
  EXPECT_TRUE(log.Asserted("Failed to narrow down the infoStore stub"));
}

// A member that froze after it gave the store would let the release wait as long as the query,
// while the cache's write lock is held, and the calls waiting for that lock would go on to it.
TEST_F(DirectoryAnswers, AQueryThatTimesOutMarksTheMemberAndReleasesNothing) {
  store.timesOut = true;
  EXPECT_EQ(Find(RawDXNDirectory(), {u"", u"k", u"two", u"@c"}, {ZQ_NAME}), "error 10");
  EXPECT_THAT(manager->marked, ElementsAre("two"));
  EXPECT_EQ(store.freed, 0);

  store.timesOut = false;
  EXPECT_EQ(Find(RawDXNDirectory(), {u"", u"k", u"two", u"@c"}, {ZQ_NAME}), "error 10");
  EXPECT_THAT(manager->marked, ElementsAre("two")) << "a failure that is no time-out marks nothing";
  EXPECT_EQ(store.freed, 1);
}

TEST_F(DirectoryAnswers, WithoutAManagerNothingIsFound) {
  PublishManager(nullptr);
  EXPECT_EQ(Find(RawDXNDirectory(), {u"", u"k", u"host"}, {ZQ_NAME}), "");
  EXPECT_TRUE(log.Asserted("Failed to get InfoStore service from dxn"));
}

// A frozen central server's port takes the connection, and the answer's wait runs out. The calls
// that wait on the load must not go on to it, and the same recovery does not wait on it again; a
// refusal says nothing of that kind.
TEST_F(DirectoryAnswers, AnIorPortThatLetsItsAnswerTimeOutMarksItsServer) {
  test_support::ManualClock clock;
  const test_support::LoopbackListener frozen;
  const SWCharString dxn = SWCharString(u"127.0.0.1:") << frozen.Port();
  auto found = std::async(std::launch::async, [&] {
    const RecoveryDeadline recovery(std::nullopt);
    std::string outcomes = Find(RawSocketDirectory(), {u"", u"glt", dxn}, {ZQ_SERVER_IOR});
    return outcomes + ", " + Find(RawSocketDirectory(), {u"", u"glt", dxn}, {ZQ_SERVER_IOR});
  });
  ASSERT_TRUE(clock.WaitForSleeper(10'000));
  clock.Advance(10'000);
  ASSERT_EQ(found.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "it was asked again";
  EXPECT_EQ(found.get(), "error 2, error 2");
  EXPECT_THAT(manager->marked, ElementsAre(ToSAnsiString(dxn).c_str()));

  // The next recovery gives it no more than a probe's wait, which is enough if it has woken up;
  // and so does the first fetch from a port whose server a call has found silent.
  const test_support::LoopbackListener alsoFrozen;
  const SWCharString markedByACall = SWCharString(u"127.0.0.1:") << alsoFrozen.Port();
  manager->noteSilentServer(MakeRef<ServerSpec>(markedByACall, u"glt", markedByACall));
  for (const SWCharString& each : {dxn, markedByACall}) {
    auto again = std::async(std::launch::async, [&] {
      return Find(RawSocketDirectory(), {u"", u"glt", each}, {ZQ_SERVER_IOR});
    });
    ASSERT_TRUE(clock.WaitForSleeper(3'000));
    clock.Advance(3'000);
    EXPECT_EQ(again.get(), "error 2");
  }

  const test_support::ReservedPort refusing;
  const SWCharString refused = SWCharString(u"127.0.0.1:") << refusing.Port();
  EXPECT_EQ(Find(RawSocketDirectory(), {u"", u"glt", refused}, {}), "error 2");
  const std::string silent = ToSAnsiString(dxn).c_str();
  const std::string byACall = ToSAnsiString(markedByACall).c_str();
  EXPECT_THAT(manager->marked, ElementsAre(silent, byACall, silent, byACall));
}

// Without a descriptor no server can be reached, and the failure must not blame the server.
TEST_F(DirectoryAnswers, AnIorPortThatCannotBeReachedForLackOfDescriptorsSaysSo) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "The sanitizers open descriptors of their own to check what the library does.";
#endif
  const test_support::ReservedPort port;
  const auto listener =
      MakeRef<QUVAPortListener>(u"srv", u"IOR:00", u"", CZQSocket::kIPv4, port.Port(), u"glt");
  ASSERT_TRUE(listener->bindAndListen());
  listener->start();
  const ServerSpec spec(u"", u"glt", SWCharString(u"127.0.0.1:") << port.Port());
  std::string found;
  {
    const test_support::NoDescriptorLeft limit;
    found = Find(RawSocketDirectory(), spec, {ZQ_SERVER_IOR});
  }
  EXPECT_EQ(found, "error 13");
  EXPECT_THAT(manager->marked, IsEmpty());
  EXPECT_EQ(Find(RawSocketDirectory(), spec, {ZQ_SERVER_IOR}), "IOR:00;");
  listener->StopAndClose();
}

TEST_F(DirectoryAnswers, AnIorPortMustGiveAReferenceOfBoundedLength) {
  const std::string longest = "IOR" + std::string(5117, '0');
  const std::pair<std::string, std::string> cases[] = {
      {longest, longest + ";"}, {longest + "0", "error 2"}, {"corbaloc::x", "error 2"}};
  for (const auto& [ior, expected] : cases) {
    const test_support::ReservedPort port;
    const auto listener = MakeRef<QUVAPortListener>(u"srv", ToSWCharString(ior), u"",
                                                    CZQSocket::kIPv4, port.Port(), u"glt");
    ASSERT_TRUE(listener->bindAndListen());
    listener->start();
    const ServerSpec spec(u"", u"glt", SWCharString(u"127.0.0.1:") << port.Port());
    EXPECT_EQ(Find(RawSocketDirectory(), spec, {ZQ_SERVER_IOR}), expected);
    listener->StopAndClose();
  }
  EXPECT_EQ(Find(RawSocketDirectory(), {u"", u"glt", u"host:abc"}, {}), "error 3");
}

}  // namespace
