#include "veklibhelper/server/port_listener.h"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <sys/socket.h>

#include <cerrno>
#include <future>

#include "ior_client.h"
#include "support/captured_log.h"
#include "support/fake_resolver.h"
#include "support/loopback.h"
#include "support/manual_clock.h"
#include "support/wait.h"
#include "support/watchdog.h"

// Stands in for running out of descriptors, which would starve the sanitizers too.
static std::atomic<bool> g_nextAcceptFails = false;

VEK_API int accept4(int socket, sockaddr* peer, socklen_t* size, int flags) {
  static const auto real = reinterpret_cast<decltype(&accept4)>(dlsym(RTLD_NEXT, "accept4"));
  if (!g_nextAcceptFails.exchange(false)) return real(socket, peer, size, flags);
  errno = EMFILE;
  return -1;
}

namespace {

using namespace Nimbra500;
using namespace Veklibhelper500;
using namespace std::string_literals;
using namespace test_support;
using testing::IsEmpty;

class PortListener : public testing::Test {
 protected:
  void TearDown() override {
    for (const auto& listener : m_listeners) listener->StopAndClose();
    EXPECT_THAT(log.Assertions(), IsEmpty());
  }

  QUVAPortListener& Make(const char16_t* interfaceName = u"",
                         std::uint16_t family = CZQSocket::kIPv4) {
    return *m_listeners.emplace_back(
        MakeRef<QUVAPortListener>(u"né", u"IOR:01", interfaceName, family, port.Port(), u"GLT"));
  }

  QUVAPortListener& Start(std::uint16_t family = CZQSocket::kIPv4) {
    QUVAPortListener& listener = Make(u"", family);
    EXPECT_TRUE(listener.bindAndListen());
    listener.start();
    return listener;
  }

  std::string AnswerTo(const std::string& request) const {
    const ScopedSocket client = ConnectTo(port.Port());
    SendText(client, request);
    return ReceiveAll(client);
  }

  std::uint32_t Fetch(const char* host = "127.0.0.1") const {
    return IorFetch(host, port.Port()).result;
  }

  const std::string answer = "\0\0\0\6IOR:01\0\0\0\3né"s;
  CapturedLog log;
  FakeResolver resolver;
  ReservedPort port;

 private:
  std::vector<QUVAPortListenerHandle> m_listeners;
};

TEST_F(PortListener, AnswersRequestsThatBeginWithItsKind) {
  Start();
  EXPECT_EQ(AnswerTo("GLT"), answer);
  EXPECT_EQ(AnswerTo("GL"), "");
  EXPECT_EQ(AnswerTo("pqn"), "");
  EXPECT_EQ(AnswerTo("\xFF\0%s%n"s), "");
  // The unread rest must not turn the close into a reset.
  EXPECT_EQ(AnswerTo("glt" + std::string(20'000, 'x')), answer);
  EXPECT_TRUE(log.Traced("kind 'pqn' is received.  But supported kind is 'GLT'"));
}

TEST_F(PortListener, EachFamilyHasItsOwnOnOnePort) {
  if (!HasIPv6()) GTEST_SKIP() << "no IPv6";
  Start(CZQSocket::kIPv6);
  EXPECT_EQ(Fetch("::1"), kGetIorOk);
  EXPECT_EQ(Fetch("127.0.0.1"), kGetIorRefused);
  Start(CZQSocket::kIPv4);
  EXPECT_EQ(Fetch("127.0.0.1"), kGetIorOk);
}

TEST_F(PortListener, OutlastsVanishingLingeringAndSilentPeers) {
  ManualClock clock;
  Start();
  const ScopedSocket silent = ConnectTo(port.Port());
  ASSERT_TRUE(clock.WaitForSleeper(5000));
  for (const char* request : {"", "GLT"}) {
    const ScopedSocket resetting = ConnectTo(port.Port());
    SendText(resetting, request);
    const linger reset{1, 0};
    setsockopt(static_cast<int>(resetting.Get()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  }
  const ScopedSocket lingering = ConnectTo(port.Port());
  SendText(lingering, "GLT");
  // Once answered, a peer that goes on sending is let go of soon.
  auto flood = std::async(std::launch::async, [flooding = ConnectTo(port.Port())] {
    const std::string text = "GLT" + std::string(65536, 'x');
    while (CZQSocket::send(flooding.Get(), text.data(), text.size()) > 0) {
    }
  });

  EXPECT_EQ(AnswerTo("GLT"), answer);
  // The silent peer has 5 s to ask, and the flooding one 1 s of draining from its answer on.
  EXPECT_TRUE(WaitUntil([&] {
    clock.Advance(1000);
    return flood.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }));
  clock.Advance(5000);
  ExpectEndsWithin(kPatience, [&] { EXPECT_EQ(ReceiveAll(silent), ""); });
}

TEST_F(PortListener, NoPeerHoldsUpAnother) {
  ManualClock clock;
  Start();
  const int level = CountOpenSockets();
  std::vector<ScopedSocket> silent;
  for (int i = 0; i < 200; ++i) silent.push_back(ConnectTo(port.Port()));

  // As the clock stands still, none of them ever runs out of time.
  auto fetch = std::async(std::launch::async, [this] { return Fetch(); });
  EXPECT_EQ(ResultOnHeldClock(fetch, clock), kGetIorOk);

  // It holds only the newest.
  EXPECT_EQ(ReceiveAll(silent.front()), "");
  EXPECT_EQ(CZQSocket::isReadable(silent.back().Get(), 0), 0);
  silent.clear();
  EXPECT_TRUE(WaitUntil([&] { return CountOpenSockets() == level; }));
}

TEST_F(PortListener, GivesEachConnectionItsOwnTimeToAsk) {
  ManualClock clock;
  Start();
  const ScopedSocket first = ConnectTo(port.Port());
  ASSERT_TRUE(clock.WaitForSleeper(5000));
  clock.Advance(3000);
  const int level = CountOpenSockets();
  const ScopedSocket second = ConnectTo(port.Port());
  ASSERT_TRUE(WaitUntil([&] { return CountOpenSockets() == level + 2; }));  // both ends

  clock.Advance(2000);
  EXPECT_EQ(ReceiveAll(first), "");
  ASSERT_TRUE(clock.WaitForSleeper(3000));
  clock.Advance(3000);
  EXPECT_EQ(ReceiveAll(second), "");
}

TEST_F(PortListener, StoppingFreesThePortForTheNext) {
  // With no name of its own to connect to, it has to wake itself over loopback.
  for (const char* hostName : {"localhost", "unknown"}) {
    resolver.SetLocalHostName(hostName);
    QUVAPortListener& listener = Start();
    EXPECT_EQ(Fetch(), kGetIorOk);
    log.Clear();
    listener.StopAndClose();
    EXPECT_FALSE(listener.isAlive());
    EXPECT_EQ(Fetch(), kGetIorRefused);
    EXPECT_TRUE(log.Traced("Successfully faked connection")) << hostName;
  }
  for (int round = 0; round < 50; ++round) Start().StopAndClose();
  EXPECT_FALSE(log.Traced("stopped with no connection request"));
}

TEST_F(PortListener, IsLoopbackOnlyWhenBoundToSuchAnAddress) {
  for (const auto& [interfaceName, isLoopback] :
       {std::pair{u"", false}, {u"0.0.0.0", false}, {u"localhost", true}, {u"127.0.0.2", true}}) {
    QUVAPortListener& listener = Make(interfaceName);
    ASSERT_TRUE(listener.bindAndListen());
    EXPECT_EQ(listener.isLoopback(), isLoopback) << ToSAnsiString(interfaceName).c_str();
    listener.StopAndClose();
  }
  EXPECT_FALSE(log.Traced("unblock"));
}

TEST_F(PortListener, ReportsWhyItCannotListen) {
  EXPECT_FALSE(Make(u"nowhere").bindAndListen());
  EXPECT_TRUE(log.Traced("Error in getting IP addr of host nowhere"));

  Start();
  EXPECT_FALSE(Make().bindAndListen());
  EXPECT_TRUE(log.Traced("CZQSocket::bind() failed: Address already in use"));
  EXPECT_EQ(Fetch(), kGetIorOk);
}

TEST_F(PortListener, PausesWhileItCannotAccept) {
  ManualClock clock;
  Start();
  g_nextAcceptFails = true;
  const ScopedSocket client = ConnectTo(port.Port());
  ASSERT_TRUE(clock.WaitForSleeper(1000));
  EXPECT_EQ(log.Count(CapturedLog::Kind::kEvent, "Socket error"), 1u);

  SendText(client, "GLT");
  clock.Advance(1000);
  EXPECT_EQ(ReceiveAll(client), answer);
}

}  // namespace
