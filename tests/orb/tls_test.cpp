/*
 * Runs an ORB's SSL transport against real peers on the loopback and checks who gets served, over
 * which protocol versions and ciphers, and how connections are used. Most tests start Peer servers
 * with options from the fixture's certificate folder and have another Peer call them. RawClient
 * and the openssl command stand in where a client must present something the ORB's own client
 * would not. The later tests build a Host in this process instead, because they set properties,
 * time limits or policies and look at sockets from inside.
 */
#include <openssl/ssl.h>

#include <csignal>
#include <future>

#include "broker/raw_peer.h"
#include "fixture.h"
#include "platform/broker/iiop.h"
#include "support/certificates.h"
#include "support/loopback.h"
#include "support/own_process.h"
#include "veklibhelper/boametrics.h"
#include "veklibhelper/getclient.h"

namespace {

using namespace test_support;

// These set this process up for SSL, which must come before its first use of the network.
const OwnProcess kOwnProcess(
    "Tls.ReferencesAndAcceptorsGiveTheRealPort:Tls.ATimeOutEndsAHandshakeAndACall:"
    "Tls.CallsShareNoConnectionHoweverSmallThePool:Tls.TheRequestsOfOneConnectionAreServedInTurn:"
    "Tls.AProtocolPolicyKeepsAMixedClientToOneTransport");
using testing::AnyOf;
using testing::MatchesRegex;

// A refusal can show while connecting or only once the connection is in use, so either exception
// counts.
const auto kNotServed = AnyOf(CORBA_TRANSIENT::_OB_id, CORBA_COMM_FAILURE::_OB_id);

// Builds the request bytes by hand, so that the same call can go through a bare SSL connection or
// in clear text.
Message Greeting(const Peer& server) {
  return RequestMessage(Profile(server.reference), "run",
                        [](OBOutput& out) { OBMarshal("hello", out); });
}

// A client that presents whatever it is told to, and accepts any server.
struct RawClient {
  // Whether a request gets a reply.
  bool IsServedBy(const Peer& server) const {
    // A server that refuses may close before the request is written. The write would then raise
    // SIGPIPE and end the whole test process; ignored, it merely fails.
    std::signal(SIGPIPE, SIG_IGN);
    const std::shared_ptr<SSL_CTX> context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    const std::shared_ptr<SSL> owner(SSL_new(context.get()), SSL_free);
    SSL* const connection = owner.get();
    // Level 0 lets OpenSSL offer old versions and weak suites, so a refusal is the server's doing.
    // It comes before the certificate and cipher calls because OpenSSL applies the level in them.
    SSL_set_security_level(connection, 0);
    SSL_set_max_proto_version(connection, version);
    SSL_set_cipher_list(connection, ciphers);
    // An empty chain presents no certificate at all. Otherwise the first entry is the client's own
    // and supplies the key, and the rest are sent in the order given, sound or not.
    if (!chain.empty()) {
      SSL_use_certificate(connection, chain[0]->Certificate());
      SSL_use_PrivateKey(connection, chain[0]->Key());
      for (const Identity* issuer : std::span(chain).subspan(1)) {
        SSL_add1_chain_cert(connection, issuer->Certificate());
      }
    }

    const ScopedSocket socket = ConnectTo(server.Port());
    // SSL_set_fd does not take over the descriptor; the ScopedSocket still closes it.
    SSL_set_fd(connection, static_cast<int>(socket.Get()));
    const Message request = Greeting(server);
    char reply[4] = {};
    // In TLS 1.3 SSL_connect can succeed before the server has judged the client's certificate, so
    // only a reply proves acceptance. The buffer starts zeroed, so a short read cannot pass for
    // "GIOP".
    return SSL_connect(connection) == 1 &&
           SSL_write(connection, request.data(), static_cast<int>(request.length())) > 0 &&
           SSL_read(connection, reply, sizeof reply) > 0 && std::string_view(reply, 4) == "GIOP";
  }

  // Own certificate first, then its issuers. The pointers are borrowed, so the identities must
  // outlive the client.
  std::vector<const Identity*> chain;
  int version = TLS1_3_VERSION;
  // Governs TLS 1.2 and below only; OpenSSL configures the TLS 1.3 suites separately.
  const char* ciphers = "ALL";
};

class Tls : public testing::Test {
 protected:
  Arguments ServerOptions(const Arguments& trusted = {"client"}) const {
    return folder.Options("ssl", "server", trusted);
  }
  Arguments ClientOptions(const std::string& protocol) const {
    return folder.Options(protocol, "client", {"server"});
  }

  // Must stay ahead of the identities: members are initialised in order of declaration, and both
  // are made by calls on the folder.
  CertificateFolder folder;
  const Identity serverIdentity = folder.Add("server");
  const Identity clientIdentity = folder.Add("client", {}, Encoding::kDer);
};

// The three calls to the SSL server cover the caller's address, a trace context sent along and a
// user exception coming back.
TEST_F(Tls, AMixedClientCallsBothKindsOfServerButIsItselfSslOnly) {
  Peer server(ServerOptions());
  Peer plain;
  Peer client(ClientOptions("mixed"));

  EXPECT_THAT(client.Calls(server, "ip"), MatchesRegex("127\\.0\\.0\\.1 [1-9][0-9]*"));
  EXPECT_EQ(client.Calls(server, "mark=é context"), "é");
  EXPECT_EQ(client.Calls(server, "refuse"), Refused::_OB_id);
  EXPECT_EQ(client.Calls(plain), "hello");

  EXPECT_EQ(server.Calls(client), "hello");
  // The mixed client's own server side takes no plain callers, and a peer set to "ssl" does not
  // fall back to plain transport.
  EXPECT_THAT(plain.Calls(client), kNotServed);
  EXPECT_THAT(server.Calls(plain), kNotServed);
}

// The stranger is missing from the server's trusted list, while the expired one is on it and must
// fail by its dates alone.
TEST_F(Tls, AServerRefusesStrangersAndGoesOnServing) {
  folder.Add("stranger");
  folder.Add("expired", {.validFrom = -30, .validUntil = -1});
  // Declared before the server so that it is destroyed after it: the silent connection is still
  // open while the server shuts down.
  ScopedSocket silent;
  Peer server(ServerOptions({"expired", "client"}));

  // One that connects and says nothing holds up neither other callers nor the server's exit.
  silent = ConnectTo(server.Port());
  for (const char* name : {"stranger", "expired"}) {
    EXPECT_THAT(Peer(folder.Options("mixed", name, {"server"})).Calls(server), kNotServed) << name;
  }
  EXPECT_THAT(Peer().Calls(server), kNotServed);

  // Sends a clear-text request straight to the SSL port. The server may just close or may answer
  // with a TLS alert, so the test only demands that no GIOP reply, which would start with 'G',
  // comes back.
  Profile target(server.reference);
  target.port = server.Port();
  const Message answer = Exchange(target, Greeting(server));
  EXPECT_TRUE(answer.length() == 0 || answer[0] != 'G');

  EXPECT_EQ(Peer(ClientOptions("ssl")).Calls(server), "hello");
}

// The server trusts this client, so the refusal can only be the client's, whose list names
// "client" and not "server".
TEST_F(Tls, AClientRefusesAServerThatItDoesNotTrust) {
  Peer server(ServerOptions());
  EXPECT_THAT(Peer(folder.Options("mixed", "client", {"client"})).Calls(server), kNotServed);
}

TEST_F(Tls, AChainMustReallyLeadToTheTrustedCertificate) {
  // Identities made through the folder can be named in the server's trusted list. Those
  // constructed directly exist only here and reach the server solely in what a RawClient presents.
  const Identity authority = folder.Add("authority", {.isAuthority = true});
  const Identity member("member", {.issuer = &authority});
  const Identity lapsed("lapsed", {.issuer = &authority, .validFrom = -9, .validUntil = -1});
  // Has the authority's name but its own key, so "forged" looks right by names and fails by
  // signature.
  const Identity impostor("authority", {.isAuthority = true});
  const Identity forged("member", {.issuer = &impostor});
  const Identity signedByALeaf("friend", {.issuer = &clientIdentity});
  const Identity early("early", {.issuer = &authority, .validFrom = 1});
  const Identity retired =
      folder.Add("retired", {.isAuthority = true, .validFrom = -9, .validUntil = -1});
  const Identity orphan("orphan", {.issuer = &retired});
  const Identity branch("branch", {.issuer = &authority, .isAuthority = true});
  const Identity twig("twig", {.issuer = &branch});
  const Identity signedByAMember("guest", {.issuer = &member});
  const Identity listed = folder.Add("listed", {.issuer = &impostor});
  const Identity namesake("client");
  Peer server(ServerOptions({"client", "authority", "retired", "listed"}));

  // To be served, each certificate must be signed by the next, each issuer must be an authority,
  // all must be in date, and the last must be a trusted one. So twig, branch, authority passes,
  // while twig, authority, branch, authority fails at its first link. A trusted certificate also
  // passes alone, as "listed" does although its issuer is unknown.
  const struct {
    const char* name;
    std::vector<const Identity*> chain;
    bool served;
  } kCases[] = {
      {"no certificate", {}, false},
      {"the trusted one appended", {&impostor, &clientIdentity}, false},
      {"the authority's name but not its signature", {&forged, &authority}, false},
      {"a sound chain, then the trusted one", {&forged, &impostor, &authority}, false},
      {"signed by one that is no authority", {&signedByALeaf, &clientIdentity}, false},
      {"out of date", {&lapsed, &authority}, false},
      {"not yet valid", {&early, &authority}, false},
      {"an authority that is out of date", {&orphan, &retired}, false},
      {"a link that is no authority", {&signedByAMember, &member, &authority}, false},
      {"links out of order", {&twig, &authority, &branch, &authority}, false},
      {"a trusted name on another key", {&namesake}, false},
      {"a trusted name, then the trusted one", {&namesake, &clientIdentity}, false},
      {"trusted, but not last", {&clientIdentity, &impostor}, false},
      {"without its authority", {&member}, false},
      {"with its authority", {&member, &authority}, true},
      {"through a second authority", {&twig, &branch, &authority}, true},
      {"trusted, though its issuer is not", {&listed}, true},
      {"trusted itself", {&clientIdentity}, true},
  };
  // The two versions judge the client's certificate at different points of the handshake, so each
  // case runs under both.
  for (const int version : {TLS1_2_VERSION, TLS1_3_VERSION}) {
    for (const auto& [name, chain, served] : kCases) {
      // The extra parentheses keep the macro from splitting its arguments at the comma inside the
      // braces.
      EXPECT_EQ((RawClient{chain, version}.IsServedBy(server)), served) << name << ", " << version;
    }
  }
}

TEST_F(Tls, OldVersionsAreRefusedAndFipsModeNarrowsTheCiphers) {
  Peer usual(ServerOptions());
  Peer fips(ServerOptions() + Arguments{"-fips"});
  // Held to TLS 1.2, since the cipher string would not restrict TLS 1.3. ChaCha20 is not a
  // FIPS-approved cipher; the AES client shows that the fips server still serves others.
  const RawClient chacha{{&clientIdentity}, TLS1_2_VERSION, "ECDHE-RSA-CHACHA20-POLY1305"};
  const RawClient aes{{&clientIdentity}, TLS1_2_VERSION, "ECDHE-RSA-AES128-GCM-SHA256"};

  EXPECT_FALSE((RawClient{{&clientIdentity}, TLS1_1_VERSION}.IsServedBy(usual)));
  EXPECT_TRUE(chacha.IsServedBy(usual));
  EXPECT_FALSE(chacha.IsServedBy(fips));
  EXPECT_TRUE(aes.IsServedBy(fips));
}

// Software of another make, with the suites of TLS 1.2 that it offers.
TEST_F(Tls, TlsTwelveAgreesKeysAfreshAndEncryptsWithIntegrity) {
  folder.Add("remote");
  Peer server(ServerOptions({"remote"}));
  // Only ECDHE with an authenticated cipher is served. The first two rows lack an ephemeral key
  // exchange, the third uses CBC suites, and the fourth uses finite-field DHE.
  const struct {
    const char* offered;
    bool served;
  } kCases[] = {
      {"AES128-GCM-SHA256:AES256-GCM-SHA384", false},
      {"AES128-SHA256:AES256-SHA", false},
      {"ECDHE-RSA-AES128-SHA256:ECDHE-RSA-AES256-SHA", false},
      {"DHE-RSA-AES128-GCM-SHA256:DHE-RSA-CHACHA20-POLY1305", false},
      {"ECDHE-RSA-AES128-GCM-SHA256", true},
      {"ECDHE-RSA-AES256-GCM-SHA384", true},
      {"ECDHE-RSA-CHACHA20-POLY1305", true},
  };
  for (const auto& [offered, served] : kCases) {
    // The lowest security level, so that only the server can refuse. Its report goes to the pipe.
    ChildProcess client(
        "sh", {"-c", "exec openssl \"$@\" 2>&1", "openssl", "s_client", "-connect",
               "127.0.0.1:" + std::to_string(server.Port()), "-tls1_2", "-cipher",
               std::string(offered) + ":@SECLEVEL=0", "-cert", folder.PathOf("remote.crt"), "-key",
               folder.PathOf("remote.key"), "-pass", "file:" + folder.PathOf("remote.pass")});
    // At the end of its input s_client quits, with 0 after a completed handshake and 1 after a
    // failed one.
    client.CloseInput();
    EXPECT_EQ(client.Wait(), served ? 0 : 1) << offered;
  }
}

TEST_F(Tls, ReferencesAndAcceptorsGiveTheRealPort) {
  const ReservedPort reserved;
  // Has to be set before the Host is made. It is global to the process, one reason for this test
  // to have a process of its own.
  OBProperties::instance()->setProperty("ooc.boa.port", std::to_string(reserved.Port()));
  const Host host(ServerOptions());

  std::vector<IPAddress> acceptors;
  ASSERT_TRUE(GetBOAHostAndPort(host.boa, acceptors));
  const OBObjVar<Store> servant = new Store_skel;
  const Addresses named = AddressesIn(CORBA_String_var(host.orb->object_to_string(servant)).in());
  EXPECT_THAT(named, testing::Each(testing::Field(&CZQSocket::Address::port, reserved.Port())));
  for (const IPAddress& acceptor : acceptors) {
    const CZQSocket::Address address{ToSAnsiString(acceptor.getHost()), acceptor.getPort()};
    // Exactly one match: an acceptor may be neither missing from the reference nor listed twice.
    EXPECT_EQ(std::ranges::count(named, address), 1) << address.host.c_str();
  }
}

TEST_F(Tls, AServerOnEveryAddressIsReachedThroughItsReference) {
  Peer server(ServerOptions(), "");
  EXPECT_EQ(Peer(ClientOptions("ssl")).Calls(server), "hello");
}

TEST_F(Tls, ATimeOutEndsAHandshakeAndACall) {
  Peer server(ServerOptions());
  const Host host(ClientOptions("ssl"));
  const OBObjVar<Store> patient = StoreAt(server.reference);
  // A second reference to the same object with a limit of 100 milliseconds; "patient" is used
  // without that limit.
  const OBObjVar<Store> hasty =
      OBUncheckedNarrow<Store>(SetTimeoutOnRemoteObject(patient, host.orb, 100));

  for (const char* stage : {"handshake", "call"}) {
    // While the process is frozen the system can still accept connections for it, but nothing
    // answers. The first round finds no connection made yet, so the limit ends the handshake.
    // After each thaw the patient call shows that the server still works.
    server.process.Freeze();
    EXPECT_THROW(hasty->run(stage), CORBA_NO_RESPONSE) << stage;
    server.process.Thaw();
    EXPECT_EQ(Command(patient, stage), stage);
  }
}

TEST_F(Tls, CallsShareNoConnectionHoweverSmallThePool) {
  Peer server(ServerOptions());
  OBProperties::instance()->setProperty("ooc.orb.connectionPool", "1");
  const Host host(ClientOptions("ssl"));
  // A generous limit, so that a deadlock among the callers fails the test rather than hanging it.
  const OBObjVar<Store> store = OBUncheckedNarrow<Store>(
      SetTimeoutOnRemoteObject(StoreAt(server.reference), host.orb, 45000));
  // Taken once the Host exists, so that the difference counts what the calls open.
  const int socketsBefore = test_support::CountOpenSockets();

  std::vector<std::future<void>> callers;
  // Six threads, 'a' to 'f', start with a nap so that their calls overlap. Texts run from 1 to
  // 54001 characters: round 8 gives 1 + 1 * 9000 = 9001. Each thread has its own letter, so a
  // reply that went to the wrong caller is noticed.
  for (char letter = 'a'; letter < 'g'; ++letter) {
    callers.push_back(std::async(std::launch::async, [&, letter] {
      Command(store, "nap");
      for (std::size_t round = 0; round < 70; ++round) {
        const std::string text(1 + round % 7 * 9000, letter);
        // Compared inside ASSERT_TRUE so that a failure does not print texts of tens of thousands
        // of characters.
        ASSERT_TRUE(Command(store, text.c_str()) == text);
      }
    }));
  }
  // get() waits and rethrows whatever a caller threw, which would otherwise go unnoticed.
  for (auto& caller : callers) caller.get();
  EXPECT_GT(test_support::CountOpenSockets() - socketsBefore, 1);
}

// Two threads on one connection would be two threads in one SSL object.
TEST_F(Tls, TheRequestsOfOneConnectionAreServedInTurn) {
  // Supplies a signature without a result, as a oneway call needs.
  struct Oneway {
    void run(const char*) {}
  };
  const Host host(ClientOptions("ssl"));
  for (const char* model : {"unpooled", "pooled"}) {
    const Peer server(ServerOptions() + Arguments{model});
    const OBObjVar<Store> store = StoreAt(server.reference);
    // Sent without waiting for replies, so they queue up on the connection. Asked last, "naps"
    // must come after both naps to be answered with 2.
    for (const char* script : {"nap", "hello", "hello", "nap"}) {
      OBCallOneway<&Oneway::run>(*store, "run", script);
    }
    EXPECT_EQ(Command(store, "naps"), "2") << model;
  }
}

TEST_F(Tls, AProtocolPolicyKeepsAMixedClientToOneTransport) {
  Peer secure(ServerOptions());
  Peer plain;
  const Host host(ClientOptions("mixed"));
  CORBA_PolicyManager& policies = CORBA_PolicyManager::_OB_instance();

  // The override belongs to the process-wide manager, so it outlasts this block until the next
  // call changes it. References are therefore made anew after each change.
  policies.set_policy_overrides(Policy(OB_PROTOCOL_POLICY, FSSLIOP_TAG_FREESSL_IOP));
  EXPECT_EQ(Command(StoreAt(secure.reference), "x"), "x");
  EXPECT_THROW(StoreAt(plain.reference)->run("x"), CORBA_COMM_FAILURE);

  policies.set_policy_overrides(Policy(OB_PROTOCOL_POLICY, IOP_TAG_INTERNET_IOP));
  EXPECT_EQ(Command(StoreAt(plain.reference), "x"), "x");
  EXPECT_THROW(StoreAt(secure.reference)->run("x"), CORBA_SystemException);
}

}  // namespace
