// Every central server silent at once, with the broker's shortest time-out. Calls to live
// application servers go on, calls that need a central server end within their budget, and all is
// answered again once the central servers speak. Each case waits out real time-outs: about one to
// two minutes.

#include <gmock/gmock.h>

#include <iostream>
#include <tuple>

#include "silent_centrals.h"
#include "support/child_process.h"

namespace silent_centrals {
namespace {

using namespace testing;
using std::chrono::seconds;
using test_support::Server;
using Mode = test_support::FaultProxy::Mode;

// A probe of a server that may be silent.
constexpr seconds kProbe(3);
// A fetch from the reference port of a central server that is frozen, and of one that is cut off.
constexpr seconds kFrozenFetch(10);
constexpr seconds kCutOffFetch(21);

// A call of a live server that runs the keep-alive adds the keep-alive's question, 20 s, and no
// more.
constexpr auto kLiveServerCall = kTimeout * 7 / 10;

struct Silencing {
  const char* name;
  bool behindProxies;
  void (*silence)(Server& first, Server& second);
  void (*speak)(Server& first, Server& second);
  int silentMembers;
  seconds fetch;
};

void PrintTo(const Silencing& silencing, std::ostream* out) { *out << silencing.name; }

void FreezeBoth(Server& first, Server& second) {
  first.Freeze();
  second.Freeze();
}
void ThawBoth(Server& first, Server& second) {
  first.Thaw();
  second.Thaw();
}
void CutBothOff(Server& first, Server& second) {
  first.SetTraffic(Mode::kDrop);
  second.SetTraffic(Mode::kDrop);
}
void RestoreBoth(Server& first, Server& second) {
  first.SetTraffic(Mode::kPass);
  second.SetTraffic(Mode::kPass);
}
void FreezeOneKillOther(Server& first, Server& second) {
  second.Kill();
  first.Freeze();
}
void ThawOne(Server& first, Server&) { first.Thaw(); }

constexpr Silencing kSilencings[] = {
    {"BothFrozen", false, FreezeBoth, ThawBoth, 2, kFrozenFetch},
    {"BothCutOff", true, CutBothOff, RestoreBoth, 2, kCutOffFetch},
    {"OneFrozenTheOtherDead", false, FreezeOneKillOther, ThawOne, 1, kFrozenFetch},
};

std::string Describe(const char* role, const CallRecord& record) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(record.longest).count();
  std::string text = std::string(role) + ": " + std::to_string(record.answered) +
                     " answered, longest " + std::to_string(ms) + " ms (" + record.slowest + ")";
  for (const auto& [outcome, count] : record.failures) {
    text += ", " + std::to_string(count) + " x " + outcome;
  }
  return text;
}

// What a request for a service may end in, and the call after it.
const auto kRequestOutcomes =
    AnyOf("request error 1", "request error 2", "request error 5", "request error 9",
          "request error 10", "request error 15", "request error 16", "error 16");

class NoCentralServer : public TestWithParam<Silencing> {};

TEST_P(NoCentralServer, SparesLiveServersAndEndsTheRestWithinTheBudget) {
  const Silencing& silencing = GetParam();
  const auto budget = silencing.silentMembers * (kTimeout + silencing.fetch + kProbe);
  SilentCentrals scene(silencing.behindProxies);
  scene.StartCalling(2);
  ASSERT_TRUE(scene.AwaitAnswers(Clock::now(), test_support::kPatience));

  scene.Mark();
  const Clock::time_point silent = Clock::now();
  silencing.silence(scene.first, scene.second);
  std::this_thread::sleep_for(seconds(2));
  scene.MakeKeepAliveDue();
  // Until each caller that needs a central server has failed twice, or they have had their time.
  std::ignore = test_support::WaitUntil(
      [&] { return scene.HasFailed(Role::kCentral, 2) && scene.HasFailed(Role::kRequest, 2); },
      std::chrono::duration_cast<std::chrono::milliseconds>(budget + seconds(10)));
  const Clock::time_point spoken = Clock::now();
  silencing.speak(scene.first, scene.second);
  EXPECT_TRUE(scene.AwaitAnswers(spoken, kTimeout)) << "not all answered again within a time-out";
  const Clock::duration answeredAgain = Clock::now() - spoken;
  scene.StopCalling();

  const CallRecord application = scene.Record(Role::kApplication);
  const CallRecord central = scene.Record(Role::kCentral);
  const CallRecord requests = scene.Record(Role::kRequest);
  std::cout << "Silent for " << std::chrono::duration<double>(spoken - silent).count()
            << " s: " << scene.first.Name() << ", which holds the session, and "
            << scene.second.Name() << "; all answered again within "
            << std::chrono::duration<double>(answeredAgain).count() << " s after\n"
            << Describe("application", application) << '\n'
            << Describe("central", central) << '\n'
            << Describe("requests", requests) << std::endl;

  EXPECT_THAT(application.failures, IsEmpty());
  EXPECT_LT(application.longest, kLiveServerCall);

  // Once a central server speaks, a caller may find that the other replaced the stub meanwhile.
  EXPECT_THAT(central.failures,
              AllOf(Contains(Key("error 16")), Each(Key(AnyOf("error 16", "error 15")))));
  EXPECT_LE(central.longest, budget);
  // The members found silent cost the calls that follow no whole time-out again.
  EXPECT_LT(central.longestAfterFailure, kTimeout);

  EXPECT_THAT(requests.failures, AllOf(Not(IsEmpty()), Each(Key(kRequestOutcomes))));
  EXPECT_LE(requests.longest, budget);
}

INSTANTIATE_TEST_SUITE_P(, NoCentralServer, ValuesIn(kSilencings),
                         [](const auto& info) { return info.param.name; });

// A client that starts while the one member that it names is frozen either reaches another member
// that it learns of, or fails with a text that names the frozen one, within a time-out and one
// fetch from that member's reference port.
TEST(NoCentralServerNamed, ANewClientEndsWithinATimeOutAndOneFetch) {
  SilentCentrals scene;
  scene.first.Freeze();
  const Clock::time_point start = Clock::now();
  test_support::ChildProcess client(test_support::BuiltProgram("example_client"),
                                    {"-central", scene.first.Name()});
  client.WriteLine(Nimbra500::ToSAnsiString(scene.logon.uri).view());
  client.WriteLine(Nimbra500::ToSAnsiString(scene.logon.token).view());
  client.WriteLine("call");
  const auto limit = kTimeout + kFrozenFetch + seconds(2);
  const std::string report = client.ReadLine(limit * 2).value_or("nothing");
  const auto took = Clock::now() - start;
  std::cout << "After " << std::chrono::duration<double>(took).count() << " s: " << report
            << std::endl;

  EXPECT_THAT(report, AnyOf(StartsWith(scene.second.Name() + " answered"),
                            AllOf(StartsWith("lost: "), HasSubstr(scene.first.Name()))));
  EXPECT_LT(took, limit);
}

}  // namespace
}  // namespace silent_centrals
