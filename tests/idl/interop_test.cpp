// Our generated code against that of omniidl's own C++ back end, each in a process of its own.

#include <gmock/gmock.h>

#include "support/child_process.h"

namespace {

using test_support::BuiltProgram;
using test_support::ChildProcess;
using testing::Optional;

struct Pairing {
  Pairing(const char* serverProgram, const char* clientProgram,
          const ChildProcess::Environment& environment = {})
      : server(BuiltProgram(serverProgram), {}, environment),
        client(BuiltProgram(clientProgram), {}, environment) {}

  std::string Play(const std::string& scenario) { return Play(scenario, scenario); }

  std::string Play(const std::string& served, const std::string& called) {
    const std::string reference = server.Ask("serve " + served).value();
    return client.Ask("call " + called + " " + reference + " 1").value();
  }

  ChildProcess server;
  ChildProcess client;
};

// The parameter says whether the server is ours; the client is then the other.
class Interop : public testing::TestWithParam<bool> {
 protected:
  Pairing m_peers{GetParam() ? "idl_our_peer" : "idl_stock_peer",
                  GetParam() ? "idl_stock_peer" : "idl_our_peer"};
};

TEST_P(Interop, EveryKindOfValueArrivesUnchanged) {
  for (const char* scenario : {"records", "unions", "anys", "attributes", "channel", "refusal"}) {
    EXPECT_EQ(m_peers.Play(scenario), "ok") << scenario;
  }
  EXPECT_EQ(m_peers.Play("oneway"), "ok");
  EXPECT_THAT(m_peers.server.ReadLine(), Optional(std::string("pinged")));

  // Both still hold references and servants.
  for (ChildProcess* peer : {&m_peers.client, &m_peers.server}) {
    peer->CloseInput();
    EXPECT_THAT(peer->Wait(), Optional(0));
  }
}

TEST_P(Interop, AFiftyMegabyteBatchArrives) { EXPECT_EQ(m_peers.Play("huge_batch"), "ok"); }

INSTANTIATE_TEST_SUITE_P(Server, Interop, testing::Bool(),
                         [](const auto& info) { return info.param ? "Ours" : "Stock"; });

// omniORB held to GIOP 1.1, as server or as client. Its own stubs then write wide text in the
// GIOP 1.2 form, and as a server it agrees no code set for wide text, so only calls without it are
// played.
TEST(Interop, Giop11CarriesCallsWithoutWideText) {
  const ChildProcess::Environment olderProtocol = {{"ORBmaxGIOPVersion", "1.1"}};
  for (const bool oursServe : {true, false}) {
    Pairing peers(oursServe ? "idl_our_peer" : "idl_stock_peer",
                  oursServe ? "idl_stock_peer" : "idl_our_peer", olderProtocol);
    for (const char* scenario : {"small", "attributes", "channel"}) {
      EXPECT_EQ(peers.Play(scenario), "ok") << scenario << (oursServe ? " to ours" : " to stock");
    }
  }
}

TEST(Forward, IsFollowedButNotForEver) {
  EXPECT_EQ(Pairing("idl_stock_peer", "idl_our_peer").Play("forward", "small"), "ok");
  EXPECT_THAT(Pairing("idl_stock_peer", "idl_our_peer").Play("endless_forward", "small"),
              testing::HasSubstr("forwarded too often"));
}

}  // namespace
