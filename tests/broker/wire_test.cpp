#include <gmock/gmock.h>

#include "helpers.h"
#include "raw_peer.h"

namespace {

BodyWriter Body(const std::string& hex) {
  return [octets = Octets(hex)](OBOutput& out) { out.WriteOctets(octets.data(), octets.length()); };
}

Message Forward(const Message& request, const std::string& reference) {
  return ReplyMessage(request, kForward,
                      [&](OBOutput& out) { OBMarshal(StoreAt(reference), out); });
}

TEST(Wire, BadRequestsGetMarshalAndTheServerGoesOn) {
  Server server;
  const Profile target(server.reference);
  std::string deep = "01000000 00000000";
  for (int i = 0; i < 300000; ++i) deep += "0b000000";

  for (const std::string& hex :
       {std::string(), std::string("ffffffff"), std::string("01000000 0400"),
        std::string("02000000 00000000 00000000"), deep}) {
    const Message answer = Exchange(target, RequestMessage(target, "echo", Body(hex)));
    EXPECT_THAT(std::string(answer.begin(), answer.end()),
                testing::HasSubstr(CORBA_MARSHAL::_OB_id))
        << hex.substr(0, 40);
  }

  EXPECT_EQ(Command(server.store, "still here"), "still here");
}

TEST(Wire, AnOversizedMessageIsNeitherSentNorAccepted) {
  Server server;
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
  for (const char* hex : {"", "01", "01000000 ffffff7f 61", "01000000 02000000 6161"}) {
    const RawServer server(
        [&](const Message& request) { return ReplyMessage(request, kResults, Body(hex)); });
    char before[] = "before";
    char* answer = before;
    EXPECT_EQ(Caught<CORBA_MARSHAL>([&] {
                StoreAt(server.Location())->visit(nullptr, answer);
              }).completed(),
              CORBA_COMPLETED_YES)
        << hex;
    EXPECT_EQ(answer, before);
  }
}

TEST(Wire, ARequestThatMayHaveRunIsNotSentAgain) {
  const RawServer server([&server](const Message& request) {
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
  EXPECT_EQ(first.Requests() + second.Requests(), 1);
}

TEST(Wire, ForwardsInACircleEnd) {
  const RawServer server(
      [&server](const Message& request) { return Forward(request, server.Location()); });
  EXPECT_EQ(Caught<CORBA_TRANSIENT>([&] { StoreAt(server.Location())->run("x"); }).completed(),
            CORBA_COMPLETED_NO);
  EXPECT_EQ(server.Requests(), 1 + 32);
}

TEST(Wire, OlderProtocolsCarryAllButWideText) {
  Server server;
  const Profile target(server.reference);
  std::string key;
  for (const CORBA_Octet& octet : target.key) key += "%" + OBOctetsToAscii({&octet, 1});
  const OBObjVar<Store> store =
      StoreAt("corbaloc::1.0@127.0.0.1:" + std::to_string(target.port) + "/" + key);

  store->post(4);
  EXPECT_TRUE(test_support::WaitUntil([&] { return Command(store, "posted") == "4"; }));
  CORBA_Long count = 0;
  EXPECT_THROW(store->echo({{u"wide", {}}}, count), CORBA_MARSHAL);
  EXPECT_THROW(store->run("refuse"), CORBA_MARSHAL);
}

}  // namespace
