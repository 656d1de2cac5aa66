#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cerrno>
#include <future>

#include "ior_client.h"
#include "support/captured_log.h"
#include "support/fake_resolver.h"
#include "support/loopback.h"
#include "support/manual_clock.h"
#include "support/wait.h"

namespace {

// Makes every other send and receive of this thread fail for the moment, and the rest move one
// byte.
thread_local bool t_stutters = false;

bool Stumbles(std::size_t& size) {
  thread_local bool failsNow = false;
  if (!t_stutters) return false;
  size = 1;
  errno = EINPROGRESS;
  return failsNow = !failsNow;
}

}  // namespace

VEK_API ssize_t recv(int socket, void* buffer, std::size_t size, int flags) {
  static const auto real = reinterpret_cast<decltype(&recv)>(dlsym(RTLD_NEXT, "recv"));
  return Stumbles(size) ? -1 : real(socket, buffer, size, flags);
}

VEK_API ssize_t send(int socket, const void* data, std::size_t size, int flags) {
  static const auto real = reinterpret_cast<decltype(&send)>(dlsym(RTLD_NEXT, "send"));
  return Stumbles(size) ? -1 : real(socket, data, size, flags);
}

namespace {

using namespace Nimbra500;
using namespace Veklibhelper500;
using namespace std::string_literals;
using namespace test_support;

const std::string kAnswer = "\0\0\0\6IOR:01\0\0\0\3one"s;

// Sends `answer` to its one client, whatever that asks.
class ScriptedServer {
 public:
  enum Ending { kCloses, kStalls };

  explicit ScriptedServer(std::string answer, Ending ending = kCloses)
      : m_request(std::async(std::launch::async, [=, this] {
          const ScopedSocket client = m_listener.Accept();
          SendText(client, answer);
          if (ending == kCloses) CZQSocket::shutdown(client.Get(), CZQSocket::Direction::kSend);
          return ReceiveAll(client);
        })) {}

  std::uint16_t Port() const { return m_listener.Port(); }
  std::string Request() { return m_request.get(); }

 private:
  LoopbackListener m_listener;
  std::future<std::string> m_request;
};

TEST(GetIor, StoresWhatFitsAndLeavesTheRestAlone) {
  const struct {
    std::uint32_t iorCapacity, nameCapacity, result;
    std::string ior, name;
  } cases[] = {
      {64, 64, kGetIorOk, "IOR:01\0"s, "one\0"s},
      {7, 4, kGetIorOk, "IOR:01\0"s, "one\0"s},
      {6, 64, kGetIorBufferTooSmall, "######", "one\0"s},
      {64, 3, kGetIorBufferTooSmall, "IOR:01\0"s, "###"},
      {0, 0, kGetIorBufferTooSmall, "", ""},
  };
  for (const auto& expected : cases) {
    ScriptedServer server(kAnswer);
    const IorFetch fetch("127.0.0.1", server.Port(), "glt", expected.iorCapacity,
                         expected.nameCapacity);
    EXPECT_EQ(fetch.result, expected.result);
    EXPECT_EQ(fetch.ior, expected.ior);
    EXPECT_EQ(fetch.name, expected.name);
    EXPECT_EQ(server.Request(), "glt");
  }
}

TEST(GetIor, HasDefaultsAndNeedsNoNameBuffer) {
  const FakeResolver resolver;
  ScriptedServer server(kAnswer);
  char ior[16];
  std::uint32_t length = sizeof ior;
  EXPECT_EQ(GetIOR(nullptr, 0x10000 + server.Port(), nullptr, ior, &length, nullptr, nullptr),
            kGetIorOk);
  EXPECT_STREQ(ior, "IOR:01");
  EXPECT_EQ(server.Request(), "GLTClassFactory");
  EXPECT_EQ(resolver.LookUps(), std::vector{"localhost"s});
}

TEST(GetIor, TellsARefusalFromAnUnknownHost) {
  const FakeResolver resolver;
  const ReservedPort closed;
  EXPECT_EQ(IorFetch("localhost", closed.Port()).result, kGetIorRefused);
  EXPECT_EQ(IorFetch("nowhere", closed.Port()).result, kGetIorUnknownHost);
}

TEST(GetIor, FailsOnAnAnswerThatIsCutAnywhere) {
  for (std::size_t size = 0; size < kAnswer.size(); ++size) {
    for (const std::uint32_t capacity : {2, 64}) {
      const ScriptedServer server(kAnswer.substr(0, size));
      const IorFetch fetch("127.0.0.1", server.Port(), "glt", capacity);
      EXPECT_EQ(fetch.result, kGetIorFailed) << size;
      EXPECT_EQ(fetch.name, std::string(64, '#')) << size;
    }
  }
}

TEST(GetIor, DoesNotTrustThePeersLengths) {
  const ScriptedServer liar("\xFF\xFF\xFF\xFF" + std::string(100, 'x'));
  const IorFetch cut("127.0.0.1", liar.Port());
  EXPECT_EQ(cut.result, kGetIorFailed);
  EXPECT_EQ(cut.ior, std::string(64, '#'));

  const ScriptedServer talker("\0\x10\0\x81"s + std::string(0x100081, 'x') + "\0\0\0\3one"s);
  const IorFetch skipped("127.0.0.1", talker.Port());
  EXPECT_EQ(skipped.result, kGetIorBufferTooSmall);
  EXPECT_EQ(skipped.name, "one\0"s);
}

TEST(GetIor, ResumesAtTheByteReachedAfterAPassingError) {
  const CapturedLog log;
  ScriptedServer server(kAnswer);
  t_stutters = true;
  const IorFetch fetch("127.0.0.1", server.Port());
  t_stutters = false;

  EXPECT_EQ(fetch.result, kGetIorOk);
  EXPECT_EQ(fetch.ior + fetch.name, "IOR:01\0one\0"s);
  EXPECT_EQ(server.Request(), "glt");
  EXPECT_TRUE(log.Traced("GetIORViaTCPIP: Resend request to server."));
  EXPECT_TRUE(log.Traced("GetIORViaTCPIP: Reread length of IOR string from server"));
}

TEST(GetIor, GivesUpOnAServerThatStalls) {
  for (const std::size_t size : {0, 2, 7, 15}) {
    const CapturedLog log;
    ManualClock clock;
    auto result = std::async(std::launch::async, [size] {
      const ScriptedServer server(kAnswer.substr(0, size), ScriptedServer::kStalls);
      return IorFetch("127.0.0.1", server.Port()).result;
    });
    EXPECT_TRUE(WaitUntil([&] {
      clock.Advance(10'000);
      return result.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready;
    }));
    EXPECT_EQ(result.get(), kGetIorFailed) << size;
    EXPECT_EQ(log.Count(CapturedLog::Kind::kTrace, "Timeout reading for IOR"), 1u) << size;
  }
}

TEST(GetIor, WantsEachItemWholeWithinTheTimeOutHoweverItTrickles) {
  const CapturedLog log;
  ManualClock clock;
  const LoopbackListener listener;
  auto result =
      std::async(std::launch::async, [&] { return IorFetch("127.0.0.1", listener.Port()).result; });
  const ScopedSocket server = listener.Accept();

  // The IOR has its time from when its length is in, and trickling in does not prolong it.
  ASSERT_TRUE(clock.WaitForSleeper(10'000));
  clock.Advance(9000);
  SendText(server, "\0\0\0\6IOR:"s);
  ASSERT_TRUE(clock.WaitForSleeper(10'000));
  clock.Advance(6000);
  SendText(server, "0");
  EXPECT_NE(result.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
  clock.Advance(4000);

  EXPECT_EQ(ResultOnHeldClock(result, clock), kGetIorFailed);
  EXPECT_EQ(log.Count(CapturedLog::Kind::kTrace, "Timeout reading for IOR"), 1u);
}

}  // namespace
