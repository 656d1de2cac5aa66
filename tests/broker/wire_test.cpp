/*
 * Tests how the broker copes with GIOP messages that are broken, too large or of an older version.
 * Some tests start a real server and send it hand-made requests through Exchange. Others put a
 * RawServer in the server's place and let the broker's own client call it. The results are judged
 * by the exception and its completion status, by the number of requests that arrived, and by the
 * bytes found in a message.
 */
#include <gmock/gmock.h>

#include "helpers.h"
#include "raw_peer.h"

namespace {

// The octets are decoded once and kept in the closure, so the writer does not depend on the
// string. They go out as they are, so the hex must contain any padding between values.
BodyWriter Body(const std::string& hex) {
  return [octets = Octets(hex)](OBOutput& out) { out.WriteOctets(octets.data(), octets.length()); };
}

// The body of a forward is an object reference, to which the client is to repeat its request.
Message Forward(const Message& request, const std::string& reference) {
  return ReplyMessage(request, kForward,
                      [&](OBOutput& out) { OBMarshal(StoreAt(reference), out); });
}

TEST(Wire, BadRequestsGetMarshalAndTheServerGoesOn) {
  Server server;
  const Profile target(server.reference);
  // One row with an empty name, whose value is an any holding an any, and so on: kind 11 is the
  // type any. At 300000 levels, 1.2 MB of input would exhaust the stack of a reader that recursed
  // for each of them.
  std::string deep = "01000000 00000000";
  for (int i = 0; i < 300000; ++i) deep += "0b000000";

  // In order: no body, a count of 4294967295 rows, a name length cut off after two octets, two
  // rows announced but one sent, and the nested anys.
  for (const std::string& hex :
       {std::string(), std::string("ffffffff"), std::string("01000000 0400"),
        std::string("02000000 00000000 00000000"), deep}) {
    const Message answer = Exchange(target, RequestMessage(target, "echo", Body(hex)));
    // The exception's id stands in the reply as plain text, so a search does without parsing it.
    EXPECT_THAT(std::string(answer.begin(), answer.end()),
                testing::HasSubstr(CORBA_MARSHAL::_OB_id))
        << hex.substr(0, 40);
  }

  EXPECT_EQ(Command(server.store, "still here"), "still here");
}

TEST(Wire, AnOversizedMessageIsNeitherSentNorAccepted) {
  Server server;
  // 257 MiB, or 269484032 characters. The client must refuse to send it; the hand-made request
  // below goes around the client to see the server refuse it as well.
  const std::string huge(257 << 20, 'x');
  EXPECT_THROW(server.store->run(huge.c_str()), CORBA_MARSHAL);

  constexpr CORBA_Octet kMessageError = 6;
  const Profile target(server.reference);
  const Message request =
      RequestMessage(target, "run", [&](OBOutput& out) { OBMarshal(huge, out); });
  const Message answer = Exchange(target, request);
  // The server's close may overtake its last message.
  EXPECT_TRUE(answer.length() == 0 || answer[7] == kMessageError);
  EXPECT_EQ(Command(server.store, "still here"), "still here");
}

TEST(Wire, ABadReplyLeavesTheOutParametersAlone) {
  // The first body lacks even the boolean result and the second ends after it. The third claims a
  // string of 2147483647 octets and has one. The fourth has a string of two octets without its
  // closing zero.
  for (const char* hex : {"", "01", "01000000 ffffff7f 61", "01000000 02000000 6161"}) {
    const RawServer server(
        [&](const Message& request) { return ReplyMessage(request, kResults, Body(hex)); });
    char before[] = "before";
    char* answer = before;
    // Completed is YES because a reply with results came, so the operation had run although its
    // results cannot be read.
    EXPECT_EQ(Caught<CORBA_MARSHAL>([&] {
                StoreAt(server.Location())->visit(nullptr, answer);
              }).completed(),
              CORBA_COMPLETED_YES)
        << hex;
    // Compares pointers: the client may neither replace nor free the caller's string before the
    // whole reply has been read.
    EXPECT_EQ(answer, before);
  }
}

TEST(Wire, ARequestThatMayHaveRunIsNotSentAgain) {
  const RawServer server([&server](const Message& request) {
    // The first request gets an empty string, a length of 1 and the closing zero. The second gets
    // no answer and a closed connection, so the client cannot know whether it ran.
    return server.Requests() == 2 ? Message()
                                  : ReplyMessage(request, kResults, Body("01000000 00"));
  });
  const RawServer forwarder(
      [&](const Message& request) { return Forward(request, server.Location()); });
  const OBObjVar<Store> store = StoreAt(forwarder.Location());

  EXPECT_EQ(Command(store, "first"), "");
  EXPECT_EQ(Caught<CORBA_COMM_FAILURE>([&] { store->run("second"); }).completed(),
            CORBA_COMPLETED_MAYBE);
  EXPECT_EQ(server.Requests(), 2);
  // The second call went straight to the server, since the client had kept the address from the
  // forward.
  EXPECT_EQ(forwarder.Requests(), 1);
}

TEST(Wire, ARequestThatMayHaveRunDoesNotGoToTheNextAddress) {
  const RawServer first([](const Message&) { return Message(); });
  const RawServer second([](const Message&) { return Message(); });
  const OBObjVar<Store> store =
      StoreAt("corbaloc::1.2@127.0.0.1:" + std::to_string(first.Port()) +
              ",:1.2@127.0.0.1:" + std::to_string(second.Port()) + "/key");

  EXPECT_EQ(Caught<CORBA_COMM_FAILURE>([&] { store->run("once"); }).completed(),
            CORBA_COMPLETED_MAYBE);
  // The sum is compared because it does not matter which address the client tries first.
  EXPECT_EQ(first.Requests() + second.Requests(), 1);
}

TEST(Wire, ForwardsInACircleEnd) {
  const RawServer server(
      [&server](const Message& request) { return Forward(request, server.Location()); });
  EXPECT_EQ(Caught<CORBA_TRANSIENT>([&] { StoreAt(server.Location())->run("x"); }).completed(),
            CORBA_COMPLETED_NO);
  // The first request and the 32 forwards that the client follows before it gives up. Completed is
  // NO, as a forward means that the operation did not run.
  EXPECT_EQ(server.Requests(), 1 + 32);
}

// The target of `profile`, reached over an older protocol version.
std::string Corbaloc(const char* version, const Profile& profile) {
  std::string key;
  // Each octet of the key becomes a percent sign and two hex digits, 0x41 for instance "%41", so
  // octets that a URL does not allow get through as well.
  for (const CORBA_Octet& octet : profile.key) key += "%" + OBOctetsToAscii({&octet, 1});
  return "corbaloc::" + std::string(version) + "@127.0.0.1:" + std::to_string(profile.port) + "/" +
         key;
}

std::string Bytes(const Message& message) { return {message.begin(), message.end()}; }
std::string Bytes(const std::string& hex) { return Bytes(Octets(hex)); }

// A code-set context: UTF-8 for narrow text, then the code set for wide text.
OBFixSeq<CORBA_Octet> CodeSets(const std::string& wide) {
  // A byte-order octet and three of padding come first, then 0x05010001, the registered number of
  // UTF-8, in little-endian order.
  return Octets("01000000 01000105" + wide);
}
// Little-endian for 0x00010109, the registered number of UTF-16.
constexpr char kUtf16[] = "09010100";

// One row, as GIOP 1.1 with UTF-16 carries it: a name beyond the BMP, and an any that holds a wide
// character.
constexpr char kRowOfUnits[] = "01000000 04000000 4100 3dd8 00de 0000 1a000000 164e";

TEST(Wire, OlderProtocolsCarryAllButWideText) {
  Server server;
  const OBObjVar<Store> store = StoreAt(Corbaloc("1.0", Profile(server.reference)));

  store->post(4);
  // A oneway call returns before the servant has run it, so the count has to be awaited.
  EXPECT_TRUE(test_support::WaitUntil([&] { return Command(store, "posted") == "4"; }));
  CORBA_Long count = 0;
  EXPECT_THROW(store->echo({{u"wide", {}}}, count), CORBA_MARSHAL);
  // The exception itself holds wide text, so here it is the server's reply that cannot be carried.
  EXPECT_THROW(store->run("refuse"), CORBA_MARSHAL);
}

TEST(Wire, Giop11CarriesWideTextBetweenOurOwnEnds) {
  Server server;
  const OBObjVar<Store> store = StoreAt(Corbaloc("1.1", Profile(server.reference)));
  CORBA_Any text;
  text <<= u"caf\u00E9 \U0001F600";
  const Rows rows{{u"\U0001F600", text}, {u"", Read<CORBA_Any>("1a000000 02 4e16")}};

  CORBA_Long count = 0;
  const std::unique_ptr<Rows> echoed(store->echo(rows, count));
  EXPECT_EQ(count, 2);
  // The rows are compared by their marshalled octets, which covers the type and the value of each
  // any.
  EXPECT_EQ(Written(*echoed), Written(rows));
  EXPECT_EQ(Caught<Refused>([&] { store->run("refuse"); }).why.view(), u"no \U0001F600");
}

TEST(Wire, Giop11CarriesWideTextWhereTheConnectionAgreedUtf16) {
  Server server;
  const Profile target(server.reference);
  // Exchange opens a connection for each request, so the code sets agreed in one call do not
  // affect the next.
  const auto answer = [&](const std::optional<OBFixSeq<CORBA_Octet>>& codeSets,
                          const char* operation, const std::string& hex) {
    return Bytes(Exchange(target, Giop11RequestMessage(target, operation, codeSets, Body(hex))));
  };

  EXPECT_THAT(answer(CodeSets(kUtf16), "echo", kRowOfUnits),
              testing::HasSubstr(Bytes(kRowOfUnits)));
  // The request is "refuse" with its zero, 7 octets. The reason comes back as 6 units: n, o, a
  // space, the two surrogates D83D and DE00, and a zero.
  EXPECT_THAT(answer(CodeSets(kUtf16), "run", "07000000 72656675736500"),
              testing::HasSubstr(Bytes("06000000 6e00 6f00 2000 3dd8 00de 0000")));
  // One row whose name claims 2147483647 units and has none.
  EXPECT_THAT(answer(CodeSets(kUtf16), "echo", "01000000 ffffff7f"),
              testing::HasSubstr(CORBA_MARSHAL::_OB_id));

  // Without UTF-16 agreed, wide text cannot travel, and narrow text still does.
  const std::optional<OBFixSeq<CORBA_Octet>> disagreements[] = {std::nullopt, CodeSets("00000000"),
                                                                CodeSets("00010100")};
  // No context at all, a wide code set of zero, and 0x00010100 in place of 0x00010109.
  for (const auto& codeSets : disagreements) {
    EXPECT_THAT(answer(codeSets, "echo", kRowOfUnits), testing::HasSubstr(CORBA_MARSHAL::_OB_id));
    EXPECT_THAT(answer(codeSets, "run", "03000000 6f6b00"),
                testing::HasSubstr(Bytes("03000000 6f6b00")));
  }
}

TEST(Wire, OurClientWritesAndReadsWideTextOfGiop11) {
  // Declared before the server, so it is still there while the server's thread can write to it.
  // The test reads it after echo has returned.
  Message request;
  // The results: the row, and a count that needs padding before it.
  const RawServer server([&](const Message& received) {
    request = received;
    // The row ends after 18 octets: 4 for the count, 4 for the length, 8 for the name, 4 for the
    // any's kind and 2 for the character. Two zeros bring that to 20, where a 4-octet count may
    // start.
    return ReplyMessage(received, kResults, Body(std::string(kRowOfUnits) + "0000 01000000"));
  });
  const OBObjVar<Store> store =
      StoreAt("corbaloc::1.1@127.0.0.1:" + std::to_string(server.Port()) + "/raw");
  // The same character in the form of GIOP 1.2, a length octet of 2 and then big-endian 4e16; in
  // 1.1 it goes as the unit 164e.
  const Rows rows{{u"A\U0001F600", Read<CORBA_Any>("1a000000 02 4e16")}};

  CORBA_Long count = 0;
  const std::unique_ptr<Rows> echoed(store->echo(rows, count));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(Written(*echoed), Written(rows));
  EXPECT_EQ(request[5], 1);
  EXPECT_THAT(Bytes(request), testing::HasSubstr(Bytes(kRowOfUnits)));
}

}  // namespace
