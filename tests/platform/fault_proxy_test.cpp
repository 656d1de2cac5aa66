#include "support/fault_proxy.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include "support/loopback.h"

namespace {

using namespace test_support;
using Nimbra500::CZQSocket;
using Nimbra500::ScopedSocket;
using Mode = FaultProxy::Mode;

// Long enough for the loopback to carry anything that is let through.
constexpr int kQuietMs = 200;

bool IsQuiet(const ScopedSocket& socket) {
  pollfd entry{static_cast<int>(socket.Get()), POLLIN, 0};
  return poll(&entry, 1, kQuietMs) == 0;
}

std::string Receive(const ScopedSocket& socket, std::size_t size) {
  std::string text;
  while (text.size() < size) {
    EXPECT_EQ(CZQSocket::isReadable(socket.Get(), 10), 1);
    char buffer[256];
    const std::int64_t count = CZQSocket::recv(socket.Get(), buffer, sizeof buffer);
    if (count <= 0) break;
    text.append(buffer, static_cast<std::size_t>(count));
  }
  return text;
}

// The peer's reset, as a receive sees it.
bool IsReset(const ScopedSocket& socket) {
  EXPECT_EQ(CZQSocket::isReadable(socket.Get(), 10), 1);
  char buffer[16];
  return CZQSocket::recv(socket.Get(), buffer, sizeof buffer) < 0;
}

// Reads all that arrives; true if it ends in a reset, false at an end or after ten quiet seconds.
bool EndsInReset(const ScopedSocket& socket) {
  for (char buffer[65536];;) {
    if (CZQSocket::isReadable(socket.Get(), 10) != 1) return false;
    const std::int64_t count = CZQSocket::recv(socket.Get(), buffer, sizeof buffer);
    if (count <= 0) return count < 0;
  }
}

void CloseAbruptly(ScopedSocket& socket) {
  const linger abrupt{1, 0};
  setsockopt(static_cast<int>(socket.Get()), SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
  socket = ScopedSocket();
}

// A new connection through the proxy at `port` is reset, as it is made or once it is read.
bool NewConnectionIsReset(std::uint16_t port) {
  CZQSocket::Handle handle = CZQSocket::kInvalidSocket;
  const std::int32_t error = CZQSocket::connectMulti("127.0.0.1", port, handle);
  const ScopedSocket socket(handle);
  return error == 10054 || (error == 0 && IsReset(socket));
}

class Proxy : public testing::Test {
 protected:
  // A client connected through the proxy, and the server's end of it.
  struct Pair {
    ScopedSocket client;
    ScopedSocket server;
  };

  Pair Connect() {
    ScopedSocket client = ConnectTo(m_proxy.Port());
    return {std::move(client), m_server.Accept()};
  }

  LoopbackListener m_server;
  FaultProxy m_proxy{m_server.Port()};
};

TEST_F(Proxy, PassesBothWaysAndTheEnds) {
  const Pair pair = Connect();
  SendText(pair.client, "request");
  EXPECT_EQ(Receive(pair.server, 7), "request");
  // More than the proxy reads at a time.
  const std::string reply(300'000, 'r');
  SendText(pair.server, reply);
  CZQSocket::shutdown(pair.server.Get(), CZQSocket::Direction::kSend);
  EXPECT_EQ(ReceiveAll(pair.client), reply);
}

TEST_F(Proxy, HoldsAndDropsUntilItPassesAgain) {
  for (const Mode silence : {Mode::kHold, Mode::kDrop}) {
    SCOPED_TRACE(static_cast<int>(silence));
    const Pair pair = Connect();
    m_proxy.Set(silence);
    SendText(pair.client, "waits");
    EXPECT_TRUE(IsQuiet(pair.server));

    CZQSocket::Handle late = CZQSocket::kInvalidSocket;
    const std::int32_t error = CZQSocket::connectMulti("127.0.0.1", m_proxy.Port(), late, 1);
    const ScopedSocket closed(late);
    // A held connection is accepted and then ignored; a dropped one is never answered.
    EXPECT_EQ(error, silence == Mode::kHold ? 0 : 10060);

    m_proxy.Set(Mode::kPass);
    EXPECT_EQ(Receive(pair.server, 5), "waits");
    if (silence == Mode::kHold) m_server.Accept();
    const Pair after = Connect();
    SendText(after.client, "new");
    EXPECT_EQ(Receive(after.server, 3), "new");
  }
}

TEST_F(Proxy, ResetsOpenAndNewConnections) {
  const Pair pair = Connect();
  m_proxy.Set(Mode::kReset);
  EXPECT_TRUE(IsReset(pair.client));
  EXPECT_TRUE(IsReset(pair.server));
  EXPECT_TRUE(NewConnectionIsReset(m_proxy.Port()));
}

TEST_F(Proxy, RefusesAsAPortWhereNothingListens) {
  const Pair pair = Connect();
  m_proxy.Set(Mode::kRefuse);
  CZQSocket::Handle refused = CZQSocket::kInvalidSocket;
  EXPECT_NE(CZQSocket::connectMulti("127.0.0.1", m_proxy.Port(), refused), 0);
  // What was open goes on.
  SendText(pair.client, "open");
  EXPECT_EQ(Receive(pair.server, 4), "open");

  m_proxy.Set(Mode::kPass);
  const Pair after = Connect();
  SendText(after.client, "back");
  EXPECT_EQ(Receive(after.server, 4), "back");
}

TEST_F(Proxy, ResetsAClientWhoseServerIsGoneOrLeavesMidway) {
  {
    Pair pair = Connect();
    pair.server = ScopedSocket();
    EXPECT_EQ(ReceiveAll(pair.client), "");
  }
  {
    Pair pair = Connect();
    CloseAbruptly(pair.server);
    EXPECT_TRUE(IsReset(pair.client));
  }
  const ReservedPort nobody;
  const FaultProxy toNobody(nobody.Port());
  EXPECT_TRUE(NewConnectionIsReset(toNobody.Port()));
}

}  // namespace

// The proxy holds as much as it reads at a time, and the system's buffers the rest, when the server
// reads nothing; the client's reset still reaches the server.
TEST_F(Proxy, PassesOnAResetBehindMoreThanItHolds) {
  Pair pair = Connect();
  const std::string chunk(65536, 'x');
  fcntl(static_cast<int>(pair.client.Get()), F_SETFL, O_NONBLOCK);
  std::int64_t sent = 0;
  for (int quiet = 0; quiet < 3;) {
    const ssize_t count =
        send(static_cast<int>(pair.client.Get()), chunk.data(), chunk.size(), MSG_NOSIGNAL);
    if (count > 0) {
      sent += count;
      quiet = 0;
    } else {
      pollfd entry{static_cast<int>(pair.client.Get()), POLLOUT, 0};
      quiet += poll(&entry, 1, kQuietMs) == 0;
    }
  }
  EXPECT_GT(sent, static_cast<std::int64_t>(chunk.size()));
  CloseAbruptly(pair.client);
  EXPECT_TRUE(EndsInReset(pair.server));
}
