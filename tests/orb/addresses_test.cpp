/*
 * Checks where the broker listens, which addresses it publishes, whose address it reports for a
 * request and how a time limit is attached to a reference. A Host takes this process through the
 * broker's setup, while a Peer is a child process that is driven by scripts and reached through
 * its printed reference. Broker properties have to be set before the Host is built, because its
 * constructor runs the stages that read them. The last test needs no broker and checks a plain
 * conversion of IPv4 addresses.
 */
#include <future>

#include "broker/raw_peer.h"
#include "fixture.h"
#include "idl/ImplServ_skel.h"
#include "support/certificates.h"
#include "support/fake_resolver.h"
#include "support/fault_proxy.h"
#include "support/loopback.h"
#include "support/own_process.h"
#include "veklibhelper/boametrics.h"
#include "veklibhelper/getclient.h"

namespace {

using namespace test_support;

// These choose where this process listens, and set it up for SSL: the broker takes both from its
// first use of the network.
const OwnProcess kOwnProcess("NamedAcceptors.*:Acceptors.ATakenSslPortIsReported");
using testing::ElementsAre;

// A servant of the right class, which nobody calls.
class Factory : public ImplServ_QUVAFactory, public CORBA_Object_skel {};

std::vector<std::string> Describe(const std::vector<IPAddress>& addresses, std::uint16_t port) {
  std::vector<std::string> lines;
  for (const IPAddress& address : addresses) {
    EXPECT_EQ(address.getPort(), port);
    lines.push_back((SAnsiString() << address.getHost() << '/' << address.getFamily()).c_str());
  }
  return lines;
}

// Zero from connectMulti means connected. The handle starts out invalid, so the guard has a
// defined value to hold even if no socket was opened.
bool Accepts(const char* address, std::uint16_t port) {
  CZQSocket::Handle socket = CZQSocket::kInvalidSocket;
  const bool connected = CZQSocket::connectMulti(address, port, socket) == 0;
  const ScopedSocket closed(socket);
  return connected;
}

// Probes each family from outside, makes a call, and then reads the reference, since a server
// could close a family and still advertise it.
TEST(Acceptors, AFamilyThatIsSwitchedOffDoesNotListen) {
  if (!HasIPv6()) GTEST_SKIP();
  const struct {
    Arguments options;
    bool ipv4;
    bool ipv6;
  } kCases[] = {{{}, true, true},
                {{"-ipv4_server", "false"}, false, true},
                {{"-ipv6_server", "false"}, true, false}};
  // One client outlives the three servers, and has to reach each of them by whichever family is
  // left.
  Peer client;
  for (const auto& [options, ipv4, ipv6] : kCases) {
    const ReservedPort reserved;
    // The empty host makes the server listen on every address, so that the options alone decide
    // between the families.
    Peer server(Arguments{"ooc.boa.port=" + std::to_string(reserved.Port())} + options, "");
    EXPECT_EQ(Accepts("127.0.0.1", reserved.Port()), ipv4);
    EXPECT_EQ(Accepts("::1", reserved.Port()), ipv6);
    EXPECT_EQ(client.Calls(server), "hello");
    // Picks the flag by the form of the address: with IPv4 off, a numeric IPv4 host in the
    // reference fails here.
    for (const auto& address : AddressesIn(server.reference)) {
      EXPECT_TRUE(CZQSocket::isNumericIPv4(address.host) ? ipv4 : ipv6) << address.host.c_str();
    }
  }
}

class NamedAcceptors : public testing::TestWithParam<const char*> {};
// The empty prefix keeps the suite's name at the front of the full test name, where the pattern
// given to kOwnProcess expects it.
INSTANTIATE_TEST_SUITE_P(, NamedAcceptors, testing::Values("iiop", "ssl"));

TEST_P(NamedAcceptors, AreListedByNameOrResolvedForAFactory) {
  CertificateFolder folder;
  folder.Add("own");
  const ReservedPort reserved;
  const std::uint16_t port = reserved.Port();
  OBProperties::instance()->setProperty("ooc.boa.host", "db");
  OBProperties::instance()->setProperty("ooc.boa.port", std::to_string(port));
  const Host host(folder.Options(GetParam(), "own", {"own"}));

  // This entry stays at the front of the first result, which shows that the plain overload appends
  // to the list.
  std::vector<IPAddress> addresses{{u"earlier", port, 0}};
  // A null BOA gives false and adds nothing, as the next listing proves.
  EXPECT_FALSE(GetBOAHostAndPort(nullptr, addresses));
  EXPECT_TRUE(GetBOAHostAndPort(host.boa, addresses));
  // Without a factory the name is not resolved, so "db" comes once for each family: 2 is IPv4 and
  // 23 is IPv6.
  EXPECT_THAT(Describe(addresses, port), ElementsAre("earlier/0", "db/2", "db/23"));

  FakeResolver resolver;
  CapturedLog log;
  const OBObjVar<Factory> factory = new Factory;
  const OBObjVar<ImplServ_QUVAFactory> noServant = new ImplServ_QUVAFactory;
  SWCharString name = u"unchanged";
  // The resolver does not know "db" yet, so this fails for want of an address, and without the
  // assertion about acceptors.
  EXPECT_FALSE(GetBOAHostAndPort(host.boa, factory, name, addresses));
  EXPECT_FALSE(log.Asserted("There isn't an acceptor for it."));
  resolver.Add("db", {"fd00::7", "10.0.0.1", "10.0.0.2"}, "db.example");
  // With "db" resolvable, the object that is no servant is the one reason left to fail, and that
  // one is asserted.
  EXPECT_FALSE(GetBOAHostAndPort(host.boa, noServant, name, addresses));
  EXPECT_TRUE(log.Asserted("There isn't an acceptor for it."));
  EXPECT_EQ(name, u"unchanged");
  // Both failures leave the name and the three entries from before as they were.
  EXPECT_EQ(addresses.size(), 3u);

  // On success this overload replaces the list instead of appending, and gives the resolver's
  // canonical name. IPv4 addresses come first, although the resolver listed the IPv6 one at the
  // front.
  EXPECT_TRUE(GetBOAHostAndPort(host.boa, factory, name, addresses));
  EXPECT_EQ(name, u"db.example");
  EXPECT_THAT(Describe(addresses, port), ElementsAre("10.0.0.1/2", "10.0.0.2/2", "fd00::7/23"));
}

TEST(Acceptors, ATakenSslPortIsReported) {
  CertificateFolder folder;
  folder.Add("own");
  // Holds the port for the whole test, so that the broker's acceptor cannot have it.
  const LoopbackListener taken;
  OBProperties::instance()->setProperty("ooc.boa.host", "127.0.0.1");
  OBProperties::instance()->setProperty("ooc.boa.port", std::to_string(taken.Port()));
  const Host host(folder.Options("ssl", "own", {"own"}));

  std::vector<IPAddress> addresses;
  // Building the Host succeeds; the taken port shows up when the acceptors are first asked for, as
  // an exception that carries the host and port at fault.
  const auto failure = Caught<CORBA_COMM_FAILURE>([&] { GetBOAHostAndPort(host.boa, addresses); });
  EXPECT_STREQ(failure.host(), "127.0.0.1");
  EXPECT_EQ(failure.port(), taken.Port());
}

// As a server behind a proxy, say, is reached.
TEST(Acceptors, ReferencesGiveThePlaceThatTheBrokersOwnSettingPublishes) {
  const ReservedPort listening;
  FaultProxy proxy(listening.Port());
  const std::string published = "giop:tcp:127.0.0.1:" + std::to_string(proxy.Port());
  Peer server({"ooc.boa.port=" + std::to_string(listening.Port())}, "127.0.0.1",
              {{"ORBendPointPublish", published}});
  // Port() reads the reference, not the socket, so it gives the published port of the proxy rather
  // than the one listened on.
  EXPECT_EQ(server.Port(), proxy.Port());
  Peer client;
  EXPECT_EQ(client.Calls(server), "hello");
  // Once the proxy stops serving, the call has to fail, which shows that the reference offers no
  // direct way to the server.
  proxy.Set(FaultProxy::Mode::kReset);
  proxy.Set(FaultProxy::Mode::kRefuse);
  EXPECT_THAT(client.Calls(server), testing::HasSubstr("TRANSIENT"));
}

TEST(ClientAddress, IsThatOfTheRequestBeingServed) {
  Peer client;
  // The peer runs this script from its input, outside any request, so there is no caller to
  // report.
  EXPECT_EQ(client.process.Ask("ip"), "none");
  if (!HasIPv6()) GTEST_SKIP();

  // One socket serves both families, and so sees an IPv4 caller under a mapped address.
  Peer server({}, "");
  // The object key is raw octets, so each is written as a percent escape to fit into a corbaloc
  // text: 7 becomes %07.
  const Profile profile(server.reference);
  std::string key;
  for (const CORBA_Octet octet : profile.key) key += "%" + OBOctetsToAscii({&octet, 1});
  for (const std::string ip : {"127.0.0.1", "::1"}) {
    const SAnsiString place = ToSAnsiString(CZQSocket::appendPort(ip, profile.port));
    const std::string location = std::string("corbaloc::1.2@") + place.c_str() + "/" + key;
    // The address must come back in its plain form, without the mapped prefix, and followed by a
    // port that is not zero.
    EXPECT_THAT(Command(StoreAt(location), "ip"), testing::MatchesRegex(ip + " [1-9][0-9]*"));
  }
}

// Both references lead to the same object, so a limit that leaked from one to the other would end
// the waiting call too.
TEST(TimeOut, EndsCallsOnTheNewReferenceOnly) {
  const Host host;
  Peer server;
  const OBObjVar<Store> original = StoreAt(server.reference);
  const OBObjVar<Store> hasty =
      OBUncheckedNarrow<Store>(SetTimeoutOnRemoteObject(original, host.orb, 50));

  server.process.Freeze();
  // This call blocks until the server thaws, hence the thread of its own.
  auto waiting = std::async(std::launch::async, [&] { return Command(original, "x"); });
  EXPECT_THROW(hasty->run("x"), CORBA_NO_RESPONSE);
  // Still waiting after the other reference gave up: the original has kept its own, longer
  // patience.
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  server.process.Thaw();
  EXPECT_EQ(waiting.get(), "x");

  const CORBA_Object_var local = new Factory;
  // A servant in this process comes back as the same object, with no new reference made, and nil
  // stays nil.
  EXPECT_EQ(SetTimeoutOnRemoteObject(local, host.orb, 1).in(), local.in());
  EXPECT_FALSE(SetTimeoutOnRemoteObject(nullptr, host.orb, 1));
}

TEST(ConvertIPAddress, PutsTheTopByteFirst) {
  unsigned char bytes[4] = {};
  std::uint32_t address = 1;
  // 0xC0A80114 splits into C0, A8, 01 and 14, which are 192, 168, 1 and 20. The second overload
  // puts them together again.
  ConvertIPAddress(0xC0A80114, bytes);
  EXPECT_THAT(bytes, ElementsAre(192, 168, 1, 20));
  ConvertIPAddress(bytes, address);
  EXPECT_EQ(address, 0xC0A80114);
}

}  // namespace
