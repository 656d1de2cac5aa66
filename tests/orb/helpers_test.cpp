// The SOCKS chain, the C entry points and the servant list.

#include "fixture.h"
#include "platform/base/registry.h"
#include "support/manual_clock.h"
#include "veklibhelper/corba_init.h"
#include "veklibhelper/entry_points.h"
#include "veklibhelper/servantobmgr.h"

namespace {

using testing::ElementsAre;
using testing::EndsWith;
using testing::IsEmpty;
using Kind = CapturedLog::Kind;

constexpr char kSocksProperty[] = "ooc.orb.inboundSocksServer";

// Each proxy is a subkey of its own, and its name, "1" or "2", gives its place in the chain.
void AddProxy(const char16_t* place, std::initializer_list<Registry::Value> values) {
  SocksServerRegistry key;
  key.AppendSubKey(place);
  for (const auto& [name, data] : values) key.WriteValue(name, data);
}

TEST(Socks, TheChainGoesIntoItsPropertyButIntoNoLog) {
  CapturedLog log;
  const std::string before = Property(kSocksProperty);
  // With no proxy in the registry the property is left as it was, not emptied.
  CORBA_Init::AddSocksProperty();
  EXPECT_EQ(Property(kSocksProperty), before);

  AddProxy(u"1", {{u"Host", u"alpha"}, {u"Version", u"4"}, {u"User", u"ignored"}});
  AddProxy(u"2",
           {{u"Host", u"beta"}, {u"Port", u"81"}, {u"User", u"me"}, {u"Password", u"s&cret"}});
  AddProxy(u"3", {{u"Host", u"gamma"}});
  CORBA_Init::AddSocksProperty();
  // Missing values are filled in: version 5 and port 1080. The user of the version 4 entry is
  // dropped, as "4;alpha:1080" shows.
  EXPECT_EQ(Property(kSocksProperty), "socks://4;alpha:1080&5;me:s&cret@beta:81&5;gamma:1080");
  EXPECT_THAT(log.Assertions(), IsEmpty());
  EXPECT_EQ(log.Count(Kind::kEvent, "SOCKS"), 1u);
  // The property needs the password, but neither the traces nor the log may repeat it.
  EXPECT_FALSE(log.Traced("s&cret") || log.Logged("s&cret"));
}

TEST(Socks, OneBadVersionDropsTheChainAndALateCallIsReported) {
  AddProxy(u"1", {{u"Host", u"alpha"}});
  AddProxy(u"2", {{u"Host", u"beta"}, {u"Version", u"3"}});
  // The ORB exists before the call, which is what makes the call late.
  const CORBA_ORB_var orb = CORBA_ORB_init();
  CapturedLog log;
  const std::string before = Property(kSocksProperty);
  CORBA_Init::AddSocksProperty();
  // One bad version drops the sound entry "alpha" as well, so that no shortened chain is used.
  EXPECT_EQ(Property(kSocksProperty), before);
  EXPECT_THAT(log.Assertions(),
              ElementsAre(EndsWith("after the ORB was created."), "Invalid socks version"));
}

TEST(EntryPoints, TurnTracingOnAndOffAndReportTextsAsTheyStand) {
  // Starts with tracing off, so that it is the -trace option that turns it on.
  CapturedLog log(kTraceNothing);
  char program[] = "host";
  char option[] = "-trace";
  char* argv[] = {program, option};

  EXTERN_C_NIMBRAHELPER_Initialize(2, argv);
  EXPECT_TRUE(EXTERN_C_NIMBRAHELPER_ShouldTrace(0, "host.c"));
  // The percent signs must come out unchanged: the text is data here, not a format to fill in.
  EXTERN_C_NIMBRAHELPER_Trace("host.c", 12, 3, "100%s %1");
  EXTERN_C_NIMBRAHELPER_Assert("host.c", 13, "p", "50%d");
  // Null file, expression and text are accepted, and are recorded as an empty text.
  EXTERN_C_NIMBRAHELPER_Assert(nullptr, 0, nullptr, nullptr);
  EXPECT_TRUE(EXTERN_C_NIMBRAHELPER_Terminate());
  EXPECT_FALSE(EXTERN_C_NIMBRAHELPER_ShouldTrace(0, "host.c"));

  EXPECT_THAT(log.Traces(), ElementsAre("100%s %1"));
  EXPECT_EQ(log.Records(Kind::kTrace).at(0).line, 12);
  EXPECT_EQ(log.Records(Kind::kTrace).at(0).level, 3);
  EXPECT_THAT(log.Assertions(), ElementsAre("50%d", ""));
}

class ServantList : public testing::Test {
 protected:
  // Adds its name to `destroyed` when it goes.
  struct Servant : Store_skel {
    Servant(char name, std::string& destroyed) : name(name), destroyed(destroyed) {}
    ~Servant() override { destroyed += name; }

    const char name;
    std::string& destroyed;
  };

  // A servant that the list alone holds.
  CORBA_Object* Add(char name) {
    // The local reference goes at the end of this method, so the plain pointer returned is good
    // only while the list holds the servant.
    const CORBA_Object_var servant = new Servant(name, destroyed);
    list->add_service(servant);
    return servant;
  }

  // Declared before the list, because servants that die with the list still write their names
  // here.
  std::string destroyed;
  CapturedLog log;
  const CORBA_ORB_var orb = CORBA_ORB_init();
  CSmartRefCountPtr<ServantObMgr> list = MakeRef<ServantObMgr>(orb, u"job");
};

TEST_F(ServantList, RemovesOneEntryAtATimeEvenTheLastReference) {
  CORBA_Object* const servant = Add('a');
  // The servant is now in the list twice, with a reference for each entry.
  list->add_service(OBShare(servant));
  EXPECT_FALSE(list->remove_service(nullptr));
  // An object that was never added is refused, just like null.
  EXPECT_FALSE(list->remove_service(orb));

  // Takes out one of the two entries, so the servant lives on until the second removal.
  EXPECT_TRUE(list->remove_service(servant));
  EXPECT_EQ(destroyed, "");
  EXPECT_TRUE(list->remove_service(servant));
  EXPECT_EQ(destroyed, "a");
  EXPECT_THAT(log.Traces().back(),
              EndsWith("of (IDL:Store:1.0) has refcount of 0. cleanup succeeded=1\n"));
}

TEST_F(ServantList, DisconnectsInOrderOnRequestAndAtItsEnd) {
  // The broker holds a connected servant, so only disconnecting lets it go.
  orb->connect(Add('a'));
  // A null is asserted and not stored, and the servants around it are still handled in order.
  list->add_service(nullptr);
  orb->connect(Add('b'));
  list->destroy_services();
  EXPECT_EQ(destroyed, "ab");
  EXPECT_TRUE(log.Asserted("service") && log.Asserted("!CORBA_is_nil( tmpObj )"));

  orb->connect(Add('c'));
  // Dropping the last reference to the list disconnects what is left, as destroy_services does.
  list = nullptr;
  EXPECT_EQ(destroyed, "abc");
  EXPECT_EQ(log.Traces().back(), "*** Destroying ServantObMgr(job)\n");
}

TEST_F(ServantList, TheLastUseIsHandedOutAsACopy) {
  const test_support::ManualClock clock;
  // Made anew so that its first time stamp comes from the manual clock, not from the real one that
  // the fixture's list saw.
  list = MakeRef<ServantObMgr>(orb, u"job");
  // Binds to the copy that is returned, so the update below must not reach it.
  const SDateTime& made = list->get_last_ts();
  list->update_ts({});
  EXPECT_EQ(made, SDateTime::GetCurrentDateTime());
  EXPECT_FALSE(list->get_last_ts().IsValid());
}

}  // namespace
