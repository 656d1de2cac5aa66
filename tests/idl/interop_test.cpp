// Our generated code against that of omniidl's own C++ back end, each in a process of its own.

#include <gmock/gmock.h>

#include "platform/broker/ior.h"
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

// The same reference with GIOP 1.1 in its profile, which keeps the code sets that the profile
// names.
std::string WithGiop11(const std::string& reference) {
  const OBFixSeq<CORBA_Octet> octets = OBAsciiToOctets(reference.substr(4));
  OBInput in(octets);
  bool littleEndian = false;
  IOP_IOR ior;
  OBUnmarshalFields(in, littleEndian, ior);
  // After the profile's byte order, its major and minor version.
  ior.profiles[0].profile_data[2] = 1;
  OBOutput out;
  OBMarshalFields(out, littleEndian, ior);
  return "IOR:" + OBOctetsToAscii(out.Octets());
}

// An independent ORB that follows the GIOP 1.1 rules for wide text, given such a reference.
TEST(Interop, AnIndependentOrbCarriesWideTextInGiop11) {
  ChildProcess server(BuiltProgram("idl_our_peer"));
  const auto call = [&](const std::string& scenario, const std::string& operation) {
    const std::string reference = WithGiop11(server.Ask("serve " + scenario).value());
    ChildProcess client("tclsh", {COMBAT_CLIENT, operation, reference});
    return client.ReadLine().value_or("no answer");
  };

  // "caf\u00E9 \u4E16 \U0001F600" in UTF-8.
  EXPECT_EQ(call("records", "getQueryString"), "text 636166c3a920e4b89620f09f9880");
  EXPECT_EQ(call("oneway", "PingEx"), "sent");
  EXPECT_THAT(server.ReadLine(), Optional(std::string("pinged")));
}

TEST(Forward, IsFollowedButNotForEver) {
  EXPECT_EQ(Pairing("idl_stock_peer", "idl_our_peer").Play("forward", "small"), "ok");
  EXPECT_THAT(Pairing("idl_stock_peer", "idl_our_peer").Play("endless_forward", "small"),
              testing::HasSubstr("forwarded too often"));
}

}  // namespace
