// The rule by which a handler keeps the newest word of each server.

#include <gtest/gtest.h>

#include "support/manual_clock.h"
#include "vekframework/location/server_news.h"

namespace location_test {
namespace {

using Veklibhelper500::NewsStamp;
using Veklibhelper500::ServerNews;
using Said = Veklibhelper500::ServerWord::Said;

constexpr std::uint32_t kLapse = 60000;

TEST(ServerNews, TheWordOfTheLaterQuestionHoldsWhateverOrderTheyArriveIn) {
  const struct {
    const char* what;
    Said first;
    Said second;
    bool isSecondAskedFirst;
    Said held;
  } cases[] = {
      // A probe that was asked before the mark, and answers after it, does not end it.
      {"a probe asked before a mark", Said::kSilent, Said::kAnswered, true, Said::kSilent},
      {"a probe asked after a mark", Said::kSilent, Said::kAnswered, false, Said::kAnswered},
      // A load's own finding, heard late, does not undo another's later answer.
      {"a failure asked before an answer", Said::kAnswered, Said::kFailed, true, Said::kAnswered},
      {"a failure asked after an answer", Said::kAnswered, Said::kFailed, false, Said::kFailed},
      // Only an answer ends a silence.
      {"a failure asked after a mark", Said::kSilent, Said::kFailed, false, Said::kSilent},
  };
  for (const auto& [what, first, second, isSecondAskedFirst, held] : cases) {
    SCOPED_TRACE(what);
    ServerNews news;
    const NewsStamp early = news.Ask();
    const NewsStamp late = news.Ask();
    news.Hear(u"s", first, isSecondAskedFirst ? late : early);
    news.Hear(u"s", second, isSecondAskedFirst ? early : late);
    EXPECT_EQ(news.Of(u"s").Health(), held);
    EXPECT_EQ(news.Of(u"other").Health(), Said::kNothing);
  }
}

TEST(ServerNews, OfTwoRowsOfOneAnswerTheLaterHolds) {
  ServerNews news;
  const NewsStamp asked = news.Ask();
  news.Hear(u"s", Said::kFailed, asked);
  news.Hear(u"s", Said::kAnswered, asked);
  EXPECT_FALSE(news.Of(u"s").IsFailed());
  news.Hear(u"s", Said::kFailed, asked);
  EXPECT_TRUE(news.Of(u"s").IsFailed());
}

TEST(ServerNews, ADropKeepsOutTheRowsOfEveryRequestAskedBeforeIt) {
  ServerNews news;
  const NewsStamp before = news.Ask();
  news.Hear(u"s", Said::kFailed, news.Ask());
  news.HearDropped(u"s");
  const NewsStamp after = news.Ask();
  EXPECT_TRUE(news.Of(u"s").KeepsOut(before));
  EXPECT_FALSE(news.Of(u"s").KeepsOut(after));
  // A drop says nothing of its health: it still has to answer before it is used again.
  EXPECT_TRUE(news.Of(u"s").IsFailed());
  EXPECT_FALSE(news.Of(u"t").KeepsOut(before));
}

TEST(ServerNews, AMarkLapsesIntoAFailureAndWordsGoOnlyOnceNoLoadCanCompareWithThem) {
  test_support::ManualClock clock;
  ServerNews news;
  news.HearSilent(u"marked");
  news.HearFailed(u"failed");
  news.HearFailed(u"healed");
  news.Hear(u"answered", Said::kAnswered, news.Ask());
  news.HearDropped(u"dropped");
  EXPECT_TRUE(news.Of(u"marked").IsSilent(news.Ask().at, kLapse));

  std::optional<ServerNews::Load> load(news);
  news.HearDropped(u"dropped during the load");
  clock.Advance(kLapse + 1);
  const auto now = news.Ask().at;
  EXPECT_FALSE(news.Of(u"marked").IsSilent(now, kLapse));
  EXPECT_EQ(news.MarkCount(), 1u);

  news.Tidy(now, kLapse, {u"marked", u"failed"});
  EXPECT_EQ(news.MarkCount(), 0u);
  EXPECT_TRUE(news.Of(u"marked").IsFailed());
  EXPECT_TRUE(news.Of(u"failed").IsFailed());
  EXPECT_FALSE(news.Of(u"healed").IsFailed());
  EXPECT_EQ(news.Of(u"answered").Health(), Said::kNothing);
  EXPECT_FALSE(news.Of(u"dropped").KeepsOut(NewsStamp{}));
  EXPECT_TRUE(news.Of(u"dropped during the load").KeepsOut(load->Asked()));

  load.reset();
  news.Tidy(now, kLapse, {});
  EXPECT_FALSE(news.Of(u"dropped during the load").KeepsOut(NewsStamp{}));
}

}  // namespace
}  // namespace location_test
