/*
 * Checks message formatting, traces, assertions, log sinks, resource texts and the log context.
 * Tests that report install a CapturedLog and look at the records it took, while the sink tests
 * also try a failing sink and none. The sink, trace file, assertion switch and resource overrides
 * are shared by the whole process, so tests put back what they change.
 */
#include "platform/base/trace.h"

#include <gmock/gmock.h>

#include <cerrno>
#include <fstream>
#include <thread>

#include "platform/base/logger.h"
#include "platform/base/resources.h"
#include "support/captured_log.h"
#include "support/temp_folder.h"

namespace Nimbra500 {
namespace {

using testing::ElementsAre;
using testing::EndsWith;
using Kind = LogRecord::Kind;

constexpr char kTraceSource[] = "sample";

TEST(Format, FillsBothStylesOfPlaceholderOnce) {
  enum class Small : char { kThree = 3 };
  const char* const null = nullptr;
  // Numbered placeholders pick an argument and may repeat; printf ones take the next, whatever
  // type their letter names. Text put in is not searched again: the argument "%2" stays "%2". A
  // null or missing argument gives nothing, and an unknown placeholder such as %n stays as
  // written.
  const std::pair<SAnsiString, const char*> cases[] = {
      {FormatText("%2 %1 %2|%3|", "%2", u"é", null), "é %2 é||"},
      {FormatText("%s:%d %lu %I64d", 1, "two", true, INT64_MIN), "1:two 1 -9223372036854775808"},
      {FormatText("%x %08X %x", -1, 0xABu, "text"), "ffffffff 000000AB text"},
      {FormatText("%1%2%3 %4", 'a', u'é', Small::kThree, 1.5), "aé3 1.5"},
      {FormatText("%p", static_cast<void*>(nullptr)), "0x0"},
      {FormatText("%10|%9", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10), "10|9"},
      {FormatText("[%2%s%s]", "only"), "[only]"},
      {FormatText("%%1 %n 5% %0 %l %", "surplus"), "%1 %n 5% %0 %l %"},
  };
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

TEST(Trace, EvaluatesNothingUnlessItsLevelPasses) {
  int evaluated = 0;
  VEK_TRACE("%1", ++evaluated);
  const CapturedLog log(1);
  VEK_TRACE("%1", ++evaluated);
  EXPECT_EQ(evaluated, 0);
  EXPECT_TRUE(ShouldTrace(1));

  SetTraceThreshold(kTraceEverything);
  VEK_TRACE(u"call %1", ++evaluated);
  // Names the line of the trace just above, so the two must stay adjacent.
  const std::int32_t line = __LINE__ - 1;
  VEK_TRACE(SAnsiString("a peer's %1"));
  ASSERT_THAT(log.Traces(), ElementsAre("call 1", "a peer's %1"));
  EXPECT_EQ(ToLogLine(log.Records(Kind::kTrace)[0]), FormatText("trace sample(%1): call 1", line));
}

TEST(Assertion, ReportsAndGoesOn) {
  const CapturedLog log(kTraceNothing);
  int evaluated = 0;
  // The condition holds, so the message argument is not evaluated and the count stays at 1, which
  // makes the next condition false.
  EXPECT_TRUE(VEK_ASSERT(++evaluated == 1, "%1", ++evaluated));
  EXPECT_FALSE(VEK_ASSERT(evaluated == 2));
  VEK_ASSERT(false, ReportedAs("p != NULL"), "no %1", u"bag");
  EnableAssertions(false);
  VEK_ASSERT(false, "silenced");
  EnableAssertions(true);

  ASSERT_THAT(log.Assertions(), ElementsAre("", "no bag"));
  EXPECT_EQ(log.Records(Kind::kAssertion)[0].expression, "evaluated == 2");
  EXPECT_EQ(log.Records(Kind::kAssertion)[1].expression, "p != NULL");
}

TEST(LogSink, ItsFailureDoesNotReachTheReporter) {
  struct Failing : LogSink {
    // Sets errno and throws in one go; the reporter must notice neither.
    void Write(const LogRecord&) override { throw errno = ENOSPC; }
  };
  const auto previous = SetLogSink(std::make_shared<Failing>());
  errno = EINTR;
  VEK_ASSERT(false);
  EXPECT_EQ(errno, EINTR);
  SetLogSink(previous);
}

TEST(LogSink, MayBeReplacedWhileOthersReport) {
  const CapturedLog inBetween;
  // Declared after inBetween, so it is stopped and joined before that log goes. It keeps reporting
  // while the temporary logs below come and go.
  const std::jthread reporter([](std::stop_token stop) {
    while (!stop.stop_requested()) STraceMsg(0, kTraceSource, 1, {"busy"});
  });
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(CapturedLog().WaitFor(Kind::kTrace, "busy"));
}

TEST(LogSink, WithoutOneTracesGoToTheFileAndEventsToStandardError) {
  const test_support::TempFolder folder;
  SetTraceFile(folder.PathOf("trace.log"));
  testing::internal::CaptureStderr();
  // An inner line break comes out as a backslash and an n, so a message cannot pass for a second
  // line of the log; the trailing break is dropped.
  STraceMsg(0, kTraceSource, 1, {"one\nforged\r\n"});
  SLog(kLogWarning, 14, 34200, u"event");
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              testing::MatchesRegex("[-0-9T:.]+Z warning 34200 .category 14.: event\n"));
  SetTraceFile({});

  std::string content;
  std::getline(std::ifstream(folder.PathOf("trace.log")), content, '\0');
  EXPECT_THAT(content, EndsWith("Z trace sample(1): one\\nforged\n"));
}

TEST(Resources, OverridesAndUnknownIds) {
  EXPECT_EQ(ResourceText(7), u"Message 7");
  EXPECT_EQ(ResourceText(7, u"a", 2), u"Message 7: a, 2");

  SResManager::Override(34200, u"%2 and %1%3");
  SResManager::Override(34200, u"%2 und %1", 1031);
  // 1036 has no text of its own and gets the one stored without a language: %2 is 5, %1 is the
  // literal "%2", and the missing %3 gives nothing.
  EXPECT_EQ((SResString(34200, 1036) << u"%2" << 5).str(), u"5 and %2");
  EXPECT_EQ((SResString(34200, 1031) << 1 << 2 << 3).str(), u"2 und 1");
  SResManager::Terminate();
  EXPECT_EQ(SResManager::LoadStringW(34200, 1031), u"%1");
}

TEST(LogContext, TravelsToTheCalleeAndBack) {
  const CapturedLog log;
  SWCharString request, reply;
  EXPECT_FALSE(SLogger::BeforeOutgoingCall("ping", request));
  SLogger::SetLogContext(u"job é");
  EXPECT_TRUE(SLogger::BeforeOutgoingCall("ping", request));

  std::jthread([&] {
    EXPECT_FALSE(SLogger::HasLogContext());
    SLogger::SetLogContext(u"own");
    SLogger::BeforeIncomingCall("ping", request);
    SLog(kLogError, 2, 33000, "in the callee");
    SLogger::SetLogContext(SLogger::GetLogContext() + u"/step");
    // The callee's changed context goes into the reply, and the thread gets back the "own" that it
    // had before the call.
    SLogger::AfterIncomingCall(reply);
    EXPECT_EQ(SLogger::GetLogContext(), u"own");
  }).join();

  SLogger::AfterOutgoingCall(reply);
  EXPECT_EQ(SLogger::GetLogContext(), u"job é/step");
  EXPECT_EQ(log.Records(Kind::kEvent).at(0).context, "job é");
  SLogger::SetLogContext({});
}

TEST(LogContext, ADestructorMayReportAsItsThreadEnds) {
  struct Late {
    ~Late() { VEK_TRACE("late"); }
  };
  const CapturedLog log;
  std::jthread([] {
    // Made before the thread sets its log context and so destroyed after it: the trace comes when
    // the context is already gone.
    thread_local Late late;
    SLogger::SetLogContext(u"freed first");
  }).join();
  EXPECT_THAT(log.Traces(), ElementsAre("late"));
}

}  // namespace
}  // namespace Nimbra500
