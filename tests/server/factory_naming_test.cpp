/*
 * Checks how a factory registers with a name server, tries again when it cannot, and withdraws.
 * The name server and the port are real, but the pause between attempts runs on a manual clock, so
 * a retry happens when a test lets it. The name server begins down: a factory started before it
 * leaves a rebind thread asleep, while one started after it binds within startServer. Some tests
 * replace the static function pointers through which the factory calls the name client, to act or
 * wait in the middle of a call, and restore them once the threads that use them are done.
 */
#include <chrono>
#include <future>
#include <thread>

#include "factory_fixture.h"
#include "support/manual_clock.h"
#include "support/name_server.h"
#include "support/wait.h"

namespace {

using namespace Nimbra500;
using namespace test_support;
using testing::IsEmpty;

// Has to equal the pause of the rebind thread, as the tests wait for a sleeper with just this
// time.
constexpr std::int64_t kRebindPeriod = 5000;

class FactoryNamingTest : public FactoryTest {
 protected:
  std::vector<std::string> Names() const { return NameClient(m_names.Uri()).Find(u"site"); }
  CORBA_Object_var Holder() const { return NameClient(m_names.Uri()).Resolve(u"site", u"alpha"); }

  // Lets the sleeping rebind thread make the attempt that is its last.
  void FinishRebinding() {
    // The thread must be asleep before the clock moves, or it would begin its pause afterwards and
    // never wake.
    ASSERT_TRUE(m_clock.WaitForSleeper(kRebindPeriod));
    m_clock.Advance(kRebindPeriod);
    ASSERT_TRUE(m_log.WaitFor(Kind::kTrace, "nameserver thread exit"));
  }

  // Starts a factory whose rebind thread has failed once, and then the name server.
  OBObjVar<Factory> StartTooEarly(const SWCharString& port = {}) {
    const auto factory = Start({.nameServer = m_names.Uri(), .port = port});
    // The sleeper shows that the first attempt is over, so the name server cannot come up in time
    // for it.
    EXPECT_TRUE(m_clock.WaitForSleeper(kRebindPeriod));
    m_names.Start();
    return factory;
  }

  // So that a hook put in place of a function of it stays: a start that loads it sets them all.
  void LoadNameClient() const { StartFailure(Make({.name = {}})); }

  ManualClock m_clock;
  const HostingServer m_host;
  NameServer m_names{NameServer::State::kDown};
};

TEST_F(FactoryNamingTest, BindsOnceTheNameServerIsUpAndUnbindsWhenReleased) {
  auto factory = StartTooEarly(PortText());
  EXPECT_TRUE(m_log.Logged("cannot be reached"));
  // An unreachable name server does not fail the start: the factory is ready and serves its port
  // before it is bound.
  EXPECT_TRUE(factory->isServerReady());
  EXPECT_EQ(Fetch().in(), factory.in());

  FinishRebinding();
  EXPECT_EQ(Holder().in(), factory.in());
  EXPECT_EQ(m_host.Stops(), 0);

  factory = nullptr;
  EXPECT_THAT(Names(), IsEmpty());
  EXPECT_THAT(m_log.Assertions(), IsEmpty());
}

TEST_F(FactoryNamingTest, AReleaseEndsTheRebindThreadAndClosesThePort) {
  // The returned reference is dropped at the end of this statement, with the rebind thread still
  // asleep. The clock never moves, so the release itself has to wake the thread and wait for its
  // exit.
  StartTooEarly(PortText());
  EXPECT_TRUE(m_log.Traced("nameserver thread exit"));
  EXPECT_FALSE(Fetch());
}

TEST_F(FactoryNamingTest, TheRebindThreadMayDropTheLastReference) {
  // Static because the hook must convert to a plain function pointer and so cannot capture
  // anything.
  static OBObjVar<Factory> factory;
  factory = StartTooEarly(PortText());
  const auto original = std::exchange(Factory::m_fn_NS_Register,
                                      [](void* handle, const ID_Kind_Struct& parent,
                                         const ID_Kind_Struct& key, CORBA_Object_var object) {
                                        // Drops the test's reference in the middle of
                                        // registration. The bind still completes, and the name
                                        // must be gone again once the thread has let go of the
                                        // factory.
                                        factory = nullptr;
                                        return NS(Register)(handle, parent, key, object);
                                      });
  FinishRebinding();
  // The rebind thread has exited by now, so no call can still be on its way through the hook.
  Factory::m_fn_NS_Register = original;

  EXPECT_TRUE(m_log.Traced("of kind job bound"));
  EXPECT_THAT(Names(), IsEmpty());
  EXPECT_FALSE(Fetch());
}

TEST_F(FactoryNamingTest, ARebindThatIsRefusedShutsTheHostDownAndSparesTheOwner) {
  const auto late = StartTooEarly();
  const auto owner = Start({.nameServer = m_names.Uri()});

  // The host waits for another of its threads, whose withdrawal waits for the rebind thread.
  m_host.OnStop([&] { std::jthread([&] { late->killServer(0); }); });
  FinishRebinding();
  ASSERT_TRUE(WaitUntil([&] { return m_host.Stops() == 1 && m_host.IsIdle(); }));
  // The withdrawal of `late` must not remove a name that it never got.
  EXPECT_EQ(Holder().in(), owner.in());
}

TEST_F(FactoryNamingTest, ARefusedNameLeavesTheFactoryNotReadyForGood) {
  m_names.Start();
  auto owner = Start({.nameServer = m_names.Uri()});
  const auto twin = Make({.nameServer = m_names.Uri(), .port = PortText()});
  EXPECT_EQ(StartFailure(twin).ErrCode(), FactoryException::ERR_FailBound);
  EXPECT_TRUE(m_log.Logged("already registered"));
  EXPECT_FALSE(Fetch());

  owner = nullptr;
  // With the owner gone the second start does bind the name, but readiness lost by the first
  // failure does not return.
  twin->startServer();
  EXPECT_EQ(Holder().in(), twin.in());
  EXPECT_FALSE(twin->isServerReady());
}

TEST_F(FactoryNamingTest, AnInvalidNameFailsTheStart) {
  m_names.Start();
  const auto factory = Make({.nameServer = m_names.Uri()});
  // Sets the name server up so that the start is refused for an invalid name, not for one already
  // registered.
  ASSERT_EQ(NameClient(m_names.Uri()).Register(u"", u"site", u"", factory), NS_NoError);

  EXPECT_EQ(StartFailure(factory).ErrCode(), FactoryException::ERR_FailBound);
  EXPECT_TRUE(m_log.Logged("name is not valid"));
  EXPECT_FALSE(factory->isServerReady());
}

TEST_F(FactoryNamingTest, StartingAgainAfterAPortFailureBindsOnlyOnce) {
  auto squatter = Start({.port = PortText()});
  const auto factory = Make({.nameServer = m_names.Uri(), .port = PortText()});
  // The port is taken, but by then the start has launched its rebind thread, which lives on. The
  // second start must not launch another.
  EXPECT_EQ(StartFailure(factory).ErrCode(), FactoryException::ERR_Socket);
  EXPECT_EQ(StartFailure(factory).ErrCode(), FactoryException::ERR_Socket);
  ASSERT_TRUE(m_clock.WaitForSleeper(kRebindPeriod));
  m_names.Start();
  FinishRebinding();

  squatter = nullptr;
  // The name was bound while the port was still taken. This start has only the port left to open,
  // so the log keeps one launch and one bind.
  factory->startServer();
  EXPECT_EQ(Fetch().in(), factory.in());
  EXPECT_EQ(m_log.Count(Kind::kTrace, "launching nameserver thread"), 1u);
  EXPECT_EQ(m_log.Count(Kind::kTrace, "of kind job bound"), 1u);

  factory->killServer(0);
  EXPECT_THAT(Names(), IsEmpty());
}

TEST_F(FactoryNamingTest, AsksForNamesOnlyWhileItHasAHandle) {
  m_names.Start();
  const auto factory = Make({.nameServer = m_names.Uri()});
  const auto expectRefusals = [&] {
    // Clears earlier assertions, so that the four calls below account for exactly four. A refused
    // question leaves the caller's text as it was.
    m_log.Clear();
    SWCharString name = u"kept";
    EXPECT_FALSE(factory->getDXNName(name));
    EXPECT_FALSE(factory->getClusterName(name));
    EXPECT_EQ(name, u"kept");
    EXPECT_EQ(Factory::BindFactory(nullptr, false, u"a", u"k", u"site", factory),
              Factory::kNoCommunication);
    EXPECT_FALSE(Factory::UnbindFactory(nullptr, u"a", u"k", u"site"));
    EXPECT_EQ(m_log.Assertions().size(), 4u);
  };
  expectRefusals();

  factory->startServer();
  SWCharString name;
  EXPECT_TRUE(factory->getDXNName(name));
  EXPECT_EQ(name, m_names.Uri());
  EXPECT_TRUE(factory->getClusterName(name));
  EXPECT_EQ(name, SWCharString(u"@") + m_names.Uri());
  // The handle still exists, so the question is asked and fails on the connection instead of being
  // refused beforehand.
  m_names.Kill();
  EXPECT_FALSE(factory->getDXNName(name));
  EXPECT_TRUE(m_log.Asserted("QUVASimpleFactory::getDXNName() failed 127.0.0.1:"));

  factory->killServer(0);
  // Withdrawal gives up the handle, so the factory refuses just as it did before the start.
  expectRefusals();
}

// The start is held in its bind until the test lets it go. Another thread's question is answered
// meanwhile, and a withdrawal waits for the start to end and then undoes all of it.
TEST_F(FactoryNamingTest, AStartThatIsBindingHoldsUpNoQuestionAndAWithdrawalUndoesIt) {
  m_names.Start();
  LoadNameClient();
  static std::promise<void>* binding;
  static std::shared_future<void> mayBind;
  std::promise<void> entered, letGo;
  binding = &entered;
  mayBind = letGo.get_future().share();
  const auto original = std::exchange(Factory::m_fn_NS_Register,
                                      [](void* handle, const ID_Kind_Struct& parent,
                                         const ID_Kind_Struct& key, CORBA_Object_var object) {
                                        // The pointer is cleared as it is used, so the hook serves
                                        // one call only; the promise could not be set a second
                                        // time.
                                        std::exchange(binding, nullptr)->set_value();
                                        // Bounded, so that a question that waits for it fails.
                                        mayBind.wait_for(std::chrono::seconds(10));
                                        return NS(Register)(handle, parent, key, object);
                                      });
  const auto factory = Make({.nameServer = m_names.Uri(), .port = PortText()});
  auto started = std::async(std::launch::async, [&] { factory->startServer(); });
  entered.get_future().wait();

  SWCharString name;
  EXPECT_TRUE(factory->getDXNName(name));
  EXPECT_EQ(name, m_names.Uri());
  // The start is still in its bind although the question has been answered, so the two did not
  // wait for each other.
  EXPECT_EQ(started.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

  auto withdrawn = std::async(std::launch::async, [&] { factory->killServer(0); });
  // Nothing ensures that the withdrawal arrives before the bind goes on. In either order the name
  // and the port must be gone at the end.
  letGo.set_value();
  started.get();
  withdrawn.get();
  // Both threads have to finish first, as they may call through this pointer.
  Factory::m_fn_NS_Register = original;
  EXPECT_THAT(Names(), IsEmpty());
  EXPECT_FALSE(Fetch());
}

// A name server that has frozen keeps a withdrawal in its unbind for the client's whole time-out,
// 5 s of real time. No other caller waits for that: the name service is taken away from them.
TEST_F(FactoryNamingTest, AWithdrawalThatAFrozenNameServerHoldsHoldsUpNoQuestion) {
  m_names.Start();
  // This start has already loaded the name client, so the hook set below is not overwritten.
  const auto factory = Start({.nameServer = m_names.Uri()});
  static std::promise<void>* unbinding;
  std::promise<void> entered;
  unbinding = &entered;
  const auto original =
      std::exchange(Factory::m_fn_NS_Unregister,
                    [](void* handle, const ID_Kind_Struct& parent, const ID_Kind_Struct& key) {
                      std::exchange(unbinding, nullptr)->set_value();
                      return NS(Unregister)(handle, parent, key);
                    });
  // Frozen only after the start, which needs an answer to bind.
  m_names.Process().Freeze();
  auto withdrawn = std::async(std::launch::async, [&] { factory->killServer(0); });
  entered.get_future().wait();

  SWCharString name = u"kept";
  EXPECT_FALSE(factory->getDXNName(name));
  EXPECT_FALSE(factory->getClusterName(name));
  EXPECT_EQ(name, u"kept");
  // The withdrawal is still in its unbind, so both refusals above came without waiting for it.
  EXPECT_EQ(withdrawn.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  // Waits out the client's time-out, so that the hook and `entered` are no longer in use when they
  // go.
  withdrawn.get();
  Factory::m_fn_NS_Unregister = original;
}

TEST(NameServiceLoaderTest, AMissingFunctionFailsTheLoadButNotTheNext) {
  Veklibhelper500::NameServiceLoader loader("test", "test");
  CSharedLibrary library;
  decltype(&NS_Release) release = nullptr;
  // One unknown name fails the whole load and leaves the loader unloaded. The same loader and
  // library must then accept a valid list.
  EXPECT_THROW(loader.Load(library, {{"NS_Missing", release}}), CSharedLibraryException);
  EXPECT_FALSE(loader.IsLoaded());

  loader.Load(library, {{"NS_Release", release}});
  EXPECT_TRUE(loader.IsLoaded());
  // The pointer found in the library is the very function that the tests call directly.
  EXPECT_EQ(release, NS(Release));
}

}  // namespace
