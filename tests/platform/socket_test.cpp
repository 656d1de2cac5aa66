/*
 * Checks real sockets over loopback: sending, waiting, draining, connecting, probing ports and
 * pinging servers. Tests of an open connection share a fixture that holds both its ends, while the
 * others build their own listeners, closed ports and silent ports. Limits on time matter
 * throughout, so several tests measure the wait or use a very long time-out that would show up as
 * a hang.
 */
#include "platform/base/socket.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <future>
#include <thread>

#include "support/fake_resolver.h"
#include "support/loopback.h"
#include "support/printers.h"
#include "support/wait.h"
#include "support/watchdog.h"

namespace {

using namespace Nimbra500;
using namespace test_support;

// Longer than any test may take.
constexpr std::int32_t kForEver = 100'000;

// The order of the members matters: the client needs the listener's port, and the server end can
// be accepted only once the client has connected.
class Connection : public testing::Test {
 protected:
  LoopbackListener listener;
  ScopedSocket client = ConnectTo(listener.Port());
  ScopedSocket server = listener.Accept();
};

TEST_F(Connection, SendsMoreThanTheBuffersHold) {
  std::string text;
  // The character changes with each piece of 1001 bytes, so a piece lost, repeated or moved shows
  // up in the comparison.
  for (int i = 0; text.size() < 16'000'000; ++i) text.append(1001, static_cast<char>(i));
  // The reader needs its own thread, since send cannot finish until someone empties the buffers.
  auto received = std::async(std::launch::async, [&] { return ReceiveAll(server); });
  EXPECT_EQ(CZQSocket::send(client.Get(), text.data(), text.size(), kForEver), std::ssize(text));
  // Closing marks the end of the data; without it the reader would go on waiting.
  client.Close();
  EXPECT_TRUE(received.get() == text);
}

TEST_F(Connection, SendingToADeafOrDeadPeerFails) {
  const std::string text(64'000'000, 'x');
  // Nobody reads and the time-out is 0, so only what the buffers take is sent.
  EXPECT_LT(CZQSocket::send(client.Get(), text.data(), text.size(), 0), std::ssize(text));
  EXPECT_EQ(CZQSocket::getLastError(), 10060);

  server.Close();
  // Waits until news of the close has arrived, so that the next send is certain to meet it.
  ASSERT_EQ(CZQSocket::isReadable(client.Get(), kForEver), 1);
  EXPECT_EQ(CZQSocket::send(client.Get(), "x", 1), -1);
  EXPECT_EQ(CZQSocket::getLastError(), 10054);
  // This one would raise SIGPIPE.
  EXPECT_EQ(CZQSocket::send(client.Get(), "x", 1), -1);
}

TEST_F(Connection, SignalsNeitherEndNorProlongAWait) {
  struct sigaction action {};
  // The flags stay zero, without SA_RESTART, so a signal does interrupt a waiting system call.
  action.sa_handler = [](int) {};
  sigaction(SIGUSR1, &action, nullptr);
  std::atomic<bool> done = false;
  std::jthread pest([&done, waiter = pthread_self()] {
    (void)WaitUntil([&] { return pthread_kill(waiter, SIGUSR1) != 0 || done; });
  });

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(CZQSocket::isReadable(client.Get(), 1), 0);
  const auto waited = std::chrono::steady_clock::now() - start;
  // Must be set before the thread is joined at the end of the test, or the signals would go on.
  done = true;
  // The lower bound shows that no signal cut the wait short, the upper one that no signal started
  // it afresh.
  EXPECT_GE(waited, std::chrono::seconds(1));
  EXPECT_LT(waited, kPatience);
}

TEST_F(Connection, DrainingEndsThoughThePeerGoesOn) {
  std::jthread flood([&] {
    const std::string text(65536, 'x');
    while (CZQSocket::send(client.Get(), text.data(), text.size()) > 0) {
    }
  });
  ExpectEndsWithin(kPatience, [&] { CZQSocket::drain(server.Get(), 1); });
  // Makes the flood's send fail. Otherwise it could block on full buffers and the thread would
  // never be joined.
  server.Close();
}

TEST_F(Connection, BlocksAndIsNotInherited) {
  for (const ScopedSocket* socket : {&client, &server}) {
    EXPECT_TRUE(fcntl(static_cast<int>(socket->Get()), F_GETFD) & FD_CLOEXEC);
    EXPECT_FALSE(fcntl(static_cast<int>(socket->Get()), F_GETFL) & O_NONBLOCK);
  }
  EXPECT_EQ(CZQSocket::isReadable(CZQSocket::kInvalidSocket, kForEver), -1);
}

TEST(Socket, ConnectsToTheFirstAddressThatAccepts) {
  FakeResolver resolver;
  // Nobody listens on the first address and the second is a multicast one, to which TCP cannot
  // connect, so only the third can succeed.
  resolver.Add("db", {"127.0.0.3", "224.0.0.1", "127.0.0.2"});
  const LoopbackListener listener("127.0.0.2");
  EXPECT_TRUE(ConnectTo(listener.Port(), "db"));

  const ScopedSocket socket(CZQSocket::socket(CZQSocket::kIPv4));
  EXPECT_EQ(CZQSocket::connectEx(socket.Get(), "db", listener.Port(), CZQSocket::kIPv4), 0);
}

TEST(Socket, ReportsTheMostTellingConnectError) {
  FakeResolver resolver;
  resolver.Add("db", {"224.0.0.1", "127.0.0.1", "224.0.0.2"});
  CZQSocket::Handle socket = 0;
  // The refusal from the middle address must win over the failures before and after it, so neither
  // the first nor the last error is simply kept.
  EXPECT_EQ(CZQSocket::connectMulti("db", ReservedPort().Port(), socket), 10061);
  EXPECT_EQ(CZQSocket::connectMulti("db", SilentPort().Port(), socket, 1), 10060);
  EXPECT_EQ(CZQSocket::connectMulti("nowhere", 1, socket), 11001);
  EXPECT_EQ(socket, CZQSocket::kInvalidSocket);
}

TEST(Socket, APortIsInUseWhileSomeoneListens) {
  EXPECT_FALSE(CZQSocket::is_port_in_use(true, {}, ReservedPort().Port()));
  const LoopbackListener listener;
  EXPECT_TRUE(CZQSocket::is_port_in_use(true, {}, listener.Port()));
  EXPECT_TRUE(CZQSocket::is_port_in_use(true, "127.0.0.1", listener.Port()));
  EXPECT_FALSE(CZQSocket::is_port_in_use(true, "127.0.0.9", listener.Port()));
  if (HasIPv6()) {
    // The temporary listener lives until the whole expression ends, so it is still open during the
    // check.
    EXPECT_TRUE(CZQSocket::is_port_in_use(true, {}, LoopbackListener("::1").Port()));
  }
}

TEST(Socket, PingEndsOnceEveryServerIsDecided) {
  const FakeResolver resolver;
  const LoopbackListener up;
  const ReservedPort closed;
  const SilentPort silent;
  ZQArray<CZQSocket::ServerToPing> servers(4, CZQSocket::ServerToPing({}));
  // One address that answers settles the server, with no wait for the silent one, and its host and
  // port are recorded.
  servers[0].addresses = {{"127.0.0.1", silent.Port()}, {"nowhere", 1}, {"localhost", up.Port()}};
  servers[1].addresses = {{"localhost", closed.Port()}, {"nowhere", 1}};
  servers[2].addresses = {{"127.0.0.1", up.Port(), CZQSocket::kIPv6}};
  // Has no addresses, so the preset true must be cleared.
  servers[3].isUp = true;

  CZQSocket::ping(servers, kForEver);
  EXPECT_TRUE(servers[0].isUp);
  EXPECT_EQ(servers[0].host, "localhost");
  EXPECT_EQ(servers[0].port, up.Port());
  EXPECT_EQ(servers[1].port, closed.Port());
  EXPECT_FALSE(servers[1].isUp || servers[2].isUp || servers[3].isUp);
}

TEST(Socket, PingHasOneTimeOutForAll) {
  const LoopbackListener up;
  const SilentPort silent;
  // Waiting a second for each of the 99 silent servers in turn would take 99 seconds.
  ZQArray<CZQSocket::ServerToPing> servers(100,
                                           CZQSocket::ServerToPing({{"127.0.0.1", silent.Port()}}));
  servers.back().addresses.front().port = up.Port();

  const auto start = std::chrono::steady_clock::now();
  CZQSocket::ping(servers, 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kPatience);
  EXPECT_EQ(std::ranges::count(servers, true, &CZQSocket::ServerToPing::isUp), 1);
  EXPECT_TRUE(servers.back().isUp);
}

}  // namespace
