#include "errors/fixture.h"
#include "vekframework/VEKFrameworkException.h"

namespace Veklibhelper500 {
namespace {

using FrameworkException = ErrorsTest;
using testing::ElementsAre;

constexpr auto kCode = VEKFrameworkException::NO_SERVER;

TEST_F(FrameworkException, KeepsTheParametersBeforeTheFirstNull) {
  const VEKFrameworkException gap(kCode, nullptr, kPair, u"a", nullptr, u"c");
  EXPECT_EQ(gap.toString(), u" after a");
  EXPECT_EQ(gap.details(), u"");

  const VEKFrameworkException full(kCode, u"t", kPair, u"1", u"2", u"", u"4", u"5", u"6", u"7",
                                   u"8");
  EXPECT_THAT(full.getSubstParam(), ElementsAre(u"1", u"2", u"", u"4", u"5", u"6", u"7", u"8"));
}

TEST_F(FrameworkException, PutsACaughtReasonFirstAndItsDetailsLast) {
  SResManager::Override(61313, u"<%1|%2>");
  SResManager::Override(kWrap, u"%1%2 %3");
  GenericClientException::SetExceptionLocale(kGerman);
  const VEKFrameworkException wrapped(kCode, u"text", kWrap, Refusal({Id{kPlain, 0}}, 12), u"p1",
                                      nullptr, u"p3", "s.cpp", 7);

  const SWCharString details = u"<schlicht\n|\nServer exception caught at s.cpp(7) >";
  EXPECT_EQ(wrapped.vekErrCode(), 12);
  EXPECT_EQ(wrapped.toString(), SWCharString(u"schlicht\np1 ") + details);
  EXPECT_EQ(wrapped.details(), SWCharString(u"text") + details);
}

TEST_F(FrameworkException, TheBuiltInTextsShowEveryParameterThatTheirThrowersGive) {
  const std::pair<std::uint32_t, int> mostParameters[] = {
      {42010, 1}, {61300, 2}, {61301, 2}, {61302, 2}, {61303, 1}, {61304, 2},
      {61305, 1}, {61306, 4}, {61307, 4}, {61308, 1}, {61309, 3}, {61310, 1},
      {61311, 2}, {61312, 2}, {61313, 2}, {65034, 5}};
  for (const auto& [id, count] : mostParameters) {
    const SWCharString text = SResManager::LoadStringW(id);
    for (int number = 1; number <= count + 1; ++number) {
      EXPECT_EQ(text.contains(SWCharString(u"%") << number), number <= count)
          << id << " %" << number;
    }
  }
}

}  // namespace
}  // namespace Veklibhelper500
