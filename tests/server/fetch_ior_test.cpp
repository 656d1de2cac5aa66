#include "veklibhelper/server/fetch_ior.h"

#include <gmock/gmock.h>

#include "ior_client.h"
#include "support/fake_resolver.h"
#include "support/loopback.h"
#include "support/printers.h"
#include "veklibhelper/server/port_listener.h"

namespace {

using namespace Nimbra500;
using namespace Veklibhelper500;
using namespace test_support;

class FetchIorTest : public testing::Test {
 protected:
  // Asks a listener that is there for this one request.
  FetchedIor Fetch(const char16_t* host, const SWCharString& ior, const char16_t* kind = u"glt") {
    const auto listener =
        MakeRef<QUVAPortListener>(u"srv", ior, u"", CZQSocket::kIPv4, port.Port(), u"glt");
    EXPECT_TRUE(listener->bindAndListen());
    listener->start();
    const FetchedIor fetched = FetchIor(host, port.Port(), kind);
    listener->StopAndClose();
    return fetched;
  }

  FakeResolver resolver;
  ReservedPort port;
};

TEST_F(FetchIorTest, GrowsItsBuffersUpToALimit) {
  const auto iorOf = [](std::size_t size) { return u"IOR" + std::u16string(size - 3, u'0'); };
  for (const std::size_t size : {1023, 1024, 65535}) {
    const FetchedIor fetched = Fetch(u"127.0.0.1", iorOf(size));
    EXPECT_TRUE(fetched.HasIor());
    EXPECT_EQ(fetched.ior.size(), size);
    EXPECT_EQ(fetched.serverName, "srv");
  }
  const FetchedIor tooLong = Fetch(u"127.0.0.1", iorOf(65536));
  EXPECT_EQ(tooLong.result, kGetIorBufferTooSmall);
  EXPECT_FALSE(tooLong.HasIor());
  EXPECT_FALSE(Fetch(u"127.0.0.1", u"corbaloc::x").HasIor());
}

TEST_F(FetchIorTest, TriesAnUnknownNameOnceWithoutItsDomain) {
  resolver.Add("alpha", {"127.0.0.1"});
  EXPECT_TRUE(Fetch(u"alpha.example.org", u"IOR:01").HasIor());
  EXPECT_EQ(FetchIor(u"beta.example.org", port.Port(), u"glt").result, kGetIorUnknownHost);
  EXPECT_THAT(resolver.LookUps(), testing::IsSupersetOf({"alpha.example.org", "alpha", "beta"}));
}

TEST_F(FetchIorTest, ABareDomainDoesNotLeadToThisMachine) {
  resolver.SetLocalHostName("here");
  resolver.Add("here", {"127.0.0.1"});
  EXPECT_EQ(Fetch(u".example.org", u"IOR:01").result, kGetIorUnknownHost);
}

TEST_F(FetchIorTest, NeverShortensAnAddressOrANameThatRefuses) {
  resolver.Add("alpha.example.org", {"127.0.0.1"});
  EXPECT_EQ(FetchIor(u"alpha.example.org", port.Port(), u"glt").result, kGetIorRefused);
  EXPECT_EQ(Fetch(u"127.0.0.1", u"IOR:01", u"other").result, kGetIorFailed);
  EXPECT_THAT(resolver.LookUps(), testing::Each(testing::Not(testing::AnyOf("alpha", "127"))));
}

// A frozen server takes the connection and never answers. Under its short name it would be the same
// process, and would let a second wait run out.
TEST_F(FetchIorTest, AServerThatLetsItsAnswerTimeOutIsSilentAndAskedOnce) {
  ManualClock clock;
  const LoopbackListener frozen;
  resolver.Add("alpha.example.org", {"127.0.0.1"});
  resolver.Add("alpha", {"127.0.0.1"});
  auto fetched = std::async(std::launch::async,
                            [&] { return FetchIor(u"alpha.example.org", frozen.Port(), u"glt"); });
  ASSERT_TRUE(clock.WaitForSleeper(10'000));
  clock.Advance(10'000);
  EXPECT_TRUE(EndsOnHeldClock(fetched, clock)) << "it was asked again";
  const FetchedIor answer = fetched.get();
  EXPECT_EQ(answer.result, kGetIorFailed);
  EXPECT_TRUE(answer.isSilent);
  EXPECT_THAT(resolver.LookUps(), testing::Each(testing::Ne("alpha")));

  EXPECT_FALSE(FetchIor(u"127.0.0.1", port.Port(), u"glt").isSilent) << "it refuses";
}

}  // namespace
