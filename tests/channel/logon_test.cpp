// One logon with a token, at one central server.

#include "channel/fixture.h"
#include "idl/VEKs.h"
#include "vekframework/FailoverLogonService.h"

namespace channel_test {
namespace {

using testing::ElementsAre;
using testing::MatchesRegex;

class TokenLogon : public ChannelFixture {
 protected:
  std::string LogOn(const SWCharString& token) {
    return OutcomeOf([&] {
      MakeRef<FailoverLogonService>()->logonWithToken(m_first.WideName(), token, m_uri, m_token);
    });
  }

  void ExpectUnchanged() {
    EXPECT_EQ(m_uri, m_logon.uri);
    EXPECT_EQ(m_token, u"unset");
  }

  const Logon m_logon = m_first.LogOn();
  SWCharString m_uri = m_logon.uri;
  SWCharString m_token = u"unset";
};

TEST_F(TokenLogon, GivesAUriAndATokenThatServeForTheNextOne) {
  ASSERT_EQ(LogOn(m_logon.token), "done");
  EXPECT_NE(m_uri, m_logon.uri);
  EXPECT_THAT(ToUtf8(m_uri),
              MatchesRegex("quva:iiop://" + m_first.Name() + ";ZQ_SESSIONID=sid[0-9]+"));
  EXPECT_THAT(ToUtf8(m_token), MatchesRegex(m_first.Name() + "@tok[0-9]+"));

  // The token may be the very string that gets the new one.
  m_first.Script(kRelogon, Fault::Answer(Fault::kNoToken));
  ASSERT_EQ(LogOn(m_token), "done");
  EXPECT_EQ(m_token, m_first.WideName() + u"@");
  EXPECT_EQ(m_first.Count("Create"), 1);
}

TEST_F(TokenLogon, ATokenIsCutAtItsFirstAtSign) {
  EXPECT_EQ(LogOn(u"no sign"), "done");
  EXPECT_TRUE(m_log.Asserted("Invalid token"));
  EXPECT_EQ(m_first.Count(), 0);
  ExpectUnchanged();

  m_uri = u"quva:iiop://host";
  EXPECT_EQ(LogOn(u"host@a@b"), "error 1 61300");
  EXPECT_THAT(m_first.Calls(kRelogon).at(0).arguments, ElementsAre("", "a@b"));
}

TEST_F(TokenLogon, AnUnknownChannelIsReplacedFiveTimes) {
  m_first.Script(kRelogon, Fault::Abuse(VEK_VEKs_E_UNKNOWN_CHANNEL).Times(6 + 5));
  EXPECT_EQ(LogOn(m_logon.token), "error 1 61300");
  EXPECT_EQ(m_first.Count("Create"), 6);
  ExpectUnchanged();

  EXPECT_EQ(LogOn(m_logon.token), "done");
  EXPECT_EQ(m_first.Count(kRelogon), 12);

  m_first.ForgetCalls();
  m_first.ForgetChannels();
  EXPECT_EQ(LogOn(m_token), "done");
  EXPECT_EQ(m_first.Count("Create"), 1);
  EXPECT_EQ(m_first.Count("newService:Logon"), 2);
}

// As when a hint leads back to a member that has just refused the lost session's id.
TEST_F(TokenLogon, AServerThatRejectsAStandInsChannelIsAskedForItsOwn) {
  const Server& standIn = m_cluster.AddCentralServer();
  m_first.Script("newService:Logon", Fault::Refuse());
  ASSERT_EQ(LogOn(m_logon.token), "error 5 61306");

  EXPECT_EQ(LogOn(m_logon.token), "done");
  EXPECT_EQ(standIn.Count("Create"), 1);
  EXPECT_EQ(m_first.Count("Create"), 1);
}

TEST_F(TokenLogon, NoFailureChangesTheUriOrTheToken) {
  const struct {
    const char* operation;
    Fault fault;
    const char* outcome;
  } cases[] = {
      {"newService:Logon", Fault::Answer(Fault::kNil), "error 12 61302"},
      {"newService:Logon", Fault::Answer(Fault::kOtherInterface), "error 12 61302"},
      {"newService:Logon", Fault::Answer(Fault::kDeadObject), "error 10 61301"},
      {"Create", Fault::Answer(Fault::kGarbage), "error 12 61302"},
      {kRelogon, Fault::Abuse(kBadToken), "error 1 61300"},
      {kRelogon, Fault::Answer(Fault::kNotGranted), "error 1 61300"},
      {kRelogon, Fault::Answer(Fault::kNoSessionId), "error 1 61300"},
      {kRelogon, Fault::Answer(Fault::kGarbage), "error 1 61300"},
      {kRelogon, Fault::Die(), "error 10 61301"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(&each - cases);
    m_first.Script(each.operation, each.fault);
    EXPECT_EQ(LogOn(m_logon.token), each.outcome);
    ExpectUnchanged();
  }
  EXPECT_EQ(m_first.Count(kRelogon), 5);
  EXPECT_EQ(m_first.Count("Create"), 3) << "a reply that cannot be read ends its channel";
  EXPECT_TRUE(m_log.Asserted("status == VEK_VEKs_S_GRANTED"));

  m_manager.reset();
  EXPECT_EQ(LogOn(m_logon.token), "error 12 61302");
}

}  // namespace
}  // namespace channel_test
