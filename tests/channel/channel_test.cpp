/*
 * Checks how a confidential channel is set up and cached, and how texts are encrypted with its
 * key. Establish asks for a channel and overwrites m_id and m_key with the result. The number of
 * "Create" calls at the server tells whether a channel was made or came from the cache. Failures
 * are compared as text, together with what was logged.
 */
#include "channel/fixture.h"
#include "support/manual_clock.h"
#include "vekframework/ConfChannelHelper.h"

namespace channel_test {
namespace {

class Channel : public ChannelFixture {
 protected:
  CSmartRefCountPtr<ConfChannelService> Establish(const SWCharString& dxn) {
    return ConfChannelHelper::establishConfidentialChannel(dxn, {}, m_id, m_key);
  }
  std::string TryToEstablish() {
    return OutcomeOf([&] { Establish(m_first.WideName()); });
  }

  std::int64_t m_id = 0;
  ConfChannelService::Key m_key;
};

TEST_F(Channel, IsKeptForAnHourOrUntilItIsDropped) {
  ManualClock clock;
  Establish(m_first.WideName());
  // Empties m_key as it copies it, so the comparison below shows that the cached key was really
  // handed out again.
  const std::pair first(m_id, std::exchange(m_key, {}));

  // 3,600,000 ms is one hour, at which the entry still counts; one millisecond more and a new
  // channel is made.
  clock.Advance(3'600'000);
  Establish(m_first.WideName());
  EXPECT_EQ(std::pair(m_id, m_key), first);
  EXPECT_EQ(m_first.Count("Create"), 1);

  clock.Advance(1);
  Establish(m_first.WideName())->cleanUpCache();
  EXPECT_NE(m_id, first.first);
  EXPECT_NE(m_key, first.second);

  Establish(m_first.WideName());
  // One for the first channel, one after the hour and one after the cache was dropped. The service
  // behind them was created once.
  EXPECT_EQ(m_first.Count("Create"), 3);
  EXPECT_EQ(m_first.Count("newService:ConfChannel"), 1);
}

TEST_F(Channel, IsCachedUnderTheNameOfTheServerThatAnswered) {
  m_cluster.RegisterAlias();
  Establish(m_cluster.Alias());
  Establish(m_first.WideName());
  EXPECT_EQ(m_first.Count("Create"), 1);

  Establish(m_cluster.Alias())->cleanUpCache();
  Establish(m_first.WideName());
  // The second call by alias finds nothing under that name and makes channel 2, but it is stored
  // under the server's own name. Dropping it therefore removes the entry of the direct call too,
  // which makes channel 3.
  EXPECT_EQ(m_first.Count("Create"), 3);
}

TEST_F(Channel, AFailureCachesNothing) {
  m_first.Script("Create", Fault::Answer(Fault::kGarbage));
  EXPECT_EQ(TryToEstablish(), "error 12 61302");
  EXPECT_TRUE(m_log.Asserted("The peer's public key is not valid"));
  EXPECT_TRUE(m_key.empty());

  m_first.Script("Create", Fault::Abuse(42));
  EXPECT_EQ(TryToEstablish(), "error 17 61312");
  EXPECT_TRUE(m_log.Traced("Unable to connect to the DXN..."));

  // The proxy repeats this one itself.
  m_first.Script("Create", Fault::Raise("TRANSIENT"));
  EXPECT_EQ(TryToEstablish(), "done");
  // The garbage, the refusal, and the last call twice, as the proxy repeats it after TRANSIENT.
  EXPECT_EQ(m_first.Count("Create"), 4);
}

TEST_F(Channel, AServiceBindsAgainAfterAFailure) {
  const auto service = MakeRef<ConfChannelService>();
  service->initialize(m_first.WideName(), {});
  const auto establish = [&] { service->establishChannel(m_id, m_key); };
  establish();
  // Without this, the cached key could answer the next call without the service manager being
  // needed.
  service->cleanUpCache();

  m_manager.reset();
  // With the manager gone, two calls in a row fail in different ways. The same service object must
  // recover as soon as there is a manager again.
  EXPECT_EQ(OutcomeOf(establish), "error 1 61300");
  EXPECT_EQ(OutcomeOf(establish), "error 12 61302");
  m_manager.emplace();
  EXPECT_EQ(OutcomeOf(establish), "done");
}

TEST(ChannelTexts, TravelAsUtf8AndNeverLookTheSameTwice) {
  CapturedLog log;
  const ConfChannelHelper::Key key(32, 7);
  VEK_SeqOctet narrow, wide;
  SAnsiString text;
  ConfChannelHelper::encrypt(key, SAnsiString("gr\u00FC\u00DF \U0001F511"), narrow);
  ConfChannelHelper::encrypt(key, SWCharString(u"gr\u00FC\u00DF \U0001F511"), wide);
  // Both packages hold the same text under the same key and still differ; either one decrypts to
  // the same UTF-8 text.
  EXPECT_FALSE(std::ranges::equal(narrow, wide));
  for (const VEK_SeqOctet& package : {narrow, wide}) {
    ConfChannelHelper::decrypt(key, package, text);
    EXPECT_EQ(text, "gr\u00FC\u00DF \U0001F511");
  }

  // An empty key is no error: the result is empty and nothing is logged.
  ConfChannelHelper::decrypt({}, wide, text);
  EXPECT_EQ(text, "");
  ConfChannelHelper::encrypt({}, SAnsiString("text"), narrow);
  EXPECT_EQ(narrow.length(), 0u);
  EXPECT_THAT(log.Assertions(), testing::IsEmpty());

  // One changed bit is enough for decryption to fail.
  wide[20] ^= 1;
  EXPECT_THROW(ConfChannelHelper::decrypt(key, wide, text), Zorvel400::Exception);
  EXPECT_THROW(ConfChannelHelper::encrypt({1, 2}, SAnsiString("text"), wide), Zorvel400::Exception);
  // The output still held the earlier package, so a failed encryption must clear it.
  EXPECT_EQ(wide.length(), 0u);
  EXPECT_THAT(log.Assertions(), testing::ElementsAre("Decryption failure: Zorvel Exception",
                                                     "Encryption failure: Zorvel Exception"));
}

}  // namespace
}  // namespace channel_test
