#include <gmock/gmock.h>

#include <filesystem>
#include <functional>

#include "platform/base/file_system.h"
#include "platform/base/resources.h"
#include "platform/broker/orb.h"
#include "support/captured_log.h"
#include "support/child_process.h"
#include "support/temp_folder.h"
#include "veklibhelper/QuelmServiceAdmin_impl.h"
#include "veklibhelper/zqabuse.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;
using testing::HasSubstr;
using testing::MatchesRegex;

constexpr char16_t kMetric[] = u"LoggingMetrics.loggingDirectory";

std::string Narrow(WideText text) { return ToSAnsiString(text).c_str(); }

std::string TextIn(const CORBA_Any& value) {
  const CORBA_WChar* text = nullptr;
  return (value >>= text) ? Narrow(text) : "not a wide string";
}

std::string LogDirectory(VEK_VEKa_VEKServiceAdmin& admin) {
  return TextIn(*OBSeqVar<CORBA_Any>(admin.getMetric(kMetric)));
}

VEK_vek_abuse RefusalOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const VEK_vek_abuse& refusal) {
    return refusal;
  }
  throw std::logic_error("the call succeeded");
}

// A servant in another process, which traces to a file.
class RemoteServant : public testing::Test {
 protected:
  RemoteServant() {
    const CORBA_Object_var object = orb->string_to_object(server.ReadLine().value().c_str());
    admin = QUVA_QUVAa_QUVAServiceAdmin::_narrow(object);
  }

  test_support::TempFolder folder;
  const std::string traceFile = folder.Write("Prötokolle 😀/server.trace", "");
  test_support::ChildProcess server{test_support::BuiltProgram("trace_admin_server"),
                                    {"-trace", traceFile}};
  CORBA_ORB_var orb = CORBA_ORB_init();
  QUVA_QUVAa_QUVAServiceAdmin_var admin;
};

TEST_F(RemoteServant, GivesItsNameAndItsMetric) {
  EXPECT_EQ(Narrow(CORBA_WString_var(admin->getName()).view()), "QuelmService");

  const OBSeqVar<VEK_SeqNames> names = admin->getAvailableMetrics();
  ASSERT_EQ(names->length(), 1u);
  EXPECT_EQ(Narrow(names[0].view()), Narrow(kMetric));

  const std::string directory = folder.PathOf("Prötokolle 😀");
  EXPECT_EQ(LogDirectory(*admin), directory);

  EXPECT_EQ(OBSeqVar<VEK_SeqProperty>(admin->getNVMetrics({}))->length(), 0u);
  const OBSeqVar<VEK_SeqProperty> metrics = admin->getNVMetrics({kMetric, kMetric});
  EXPECT_EQ(metrics->length(), 2u);
  for (const VEK_property& metric : *metrics) {
    EXPECT_EQ(Narrow(metric.name.view()), Narrow(kMetric));
    EXPECT_EQ(TextIn(metric.value), directory);
    EXPECT_EQ(metric.flag, 0);
  }
}

TEST_F(RemoteServant, RefusesEverythingElse) {
  const VEK_SeqNames level{u"LogLevel"};
  const VEK_SeqNames oneUnknown{kMetric, u"other", kMetric};
  const std::string listeners = "35751 {" + Narrow(ResourceText(42031)) + "}\n";
  const struct {
    std::function<void()> call;
    std::int16_t code;
    std::string message;
  } kCases[] = {
      {[&] { admin->registerMetricsListener(nullptr, {kMetric}); }, 4096, listeners},
      {[&] { admin->unregisterMetricsListener(nullptr); }, 4096, listeners},
      {[&] { admin->reregisterMetricsListener(nullptr, {}); }, 4096, listeners},
      {[&] { admin->registerParamsListener(nullptr, level); }, 4096, listeners},
      {[&] { admin->unregisterParamsListener(nullptr); }, 4096, listeners},
      {[&] { admin->reregisterParamsListener(nullptr, {}); }, 4096, listeners},
      {[&] { admin->getAvailableParamObjs(); }, 4096, "42031 {}\n\t...getAvailableParamObjs\n"},
      {[&] { admin->getParamObj(u"x"); }, 4096, "42031 {}\n\t...getParamObj\n"},
      {[&] { admin->getAvailableParameters(); }, 4096, "42042 {}\n"},
      {[&] { admin->getParam(u"LogLevel"); }, 4096, "42042 {}\n"},
      {[&] { admin->getNVParams(level); }, 4096, "42042 {}\n"},
      {[&] { admin->setNVParams({}); }, 4096, "42042 {}\n"},
      {[&] { admin->setParam(u"LogLevel", {}); }, 4096, "42042 {}\n"},
      {[&] { admin->getMetric(u""); }, 4098, "42039 {}\n"},
      {[&] { admin->getNVMetrics(oneUnknown); }, 4098, "42039 {}\n"},
  };
  for (const auto& each : kCases) {
    SCOPED_TRACE(&each - kCases);
    const VEK_vek_abuse refusal = RefusalOf(each.call);
    const std::string details = Narrow(refusal.details.view());
    EXPECT_EQ(refusal.errCode, each.code);
    EXPECT_THAT(details, MatchesRegex(R"(.* at \[QuelmServiceAdmin_impl : [0-9]+\]  .*)"));
    EXPECT_THAT(details, testing::EndsWith(each.message));
  }

  // The trace is where the metric says.
  const std::string trace =
      Narrow(SFile::readString(ToSWCharString(LogDirectory(*admin) + "/server.trace")));
  for (const std::string start :
       {"getAvailableParameters: Can not get Zorquel parameters",
        "getParam: Can not get a Zorquel parameter", "getNVParams: Can not get Zorquel parameters",
        "setNVParams: Can not set Zorquel parameters",
        "setParam: Can not set Zorquel parameters"}) {
    EXPECT_THAT(trace, HasSubstr("CQuelmServiceAdmin_impl::" + start +
                                 " using Administrative interfaces\n"));
  }
}

TEST_F(RemoteServant, TheHostMayDropItWhenItIsFreed) {
  admin->free();
  EXPECT_EQ(server.ReadLine(), "destroyed");
  EXPECT_THROW(admin->free(), CORBA_OBJECT_NOT_EXIST);
  server.CloseInput();
  EXPECT_EQ(server.Wait(), 0);
}

TEST(Servant, FreeOnlyTellsTheCallback) {
  struct Recorder : FreeCallback {
    void onFree(CORBA_Object* servant) override { freed.push_back(servant); }
    std::vector<CORBA_Object*> freed;
  } recorder;
  const OBObjVar servant = new CQuelmServiceAdmin_impl(&recorder);
  servant->free();
  servant->free();
  EXPECT_THAT(recorder.freed, testing::ElementsAre(servant.in(), servant.in()));
  EXPECT_EQ(servant->_OB_getRef(), 1);

  const OBObjVar withoutCallback = new CQuelmServiceAdmin_impl;
  withoutCallback->free();
  EXPECT_EQ(getVEKExceptionMsg(RefusalOf([&] { withoutCallback->getNextParamsMessage(nullptr); })),
            ResourceText(35751, ResourceText(42031)));
}

TEST(Servant, TheMetricFollowsWhereTracesGo) {
  const OBObjVar servant = new CQuelmServiceAdmin_impl;
  EXPECT_EQ(LogDirectory(*servant), "");

  SetTraceFile("relative.trace");
  EXPECT_EQ(LogDirectory(*servant), std::filesystem::current_path().string());
  SetTraceFile("/not UTF-8 \xff/server.trace");
  EXPECT_EQ(LogDirectory(*servant), "?");
  {
    const CapturedLog sink;
    EXPECT_EQ(LogDirectory(*servant), "");
  }
  SetTraceFile({});
}

}  // namespace
}  // namespace Veklibhelper500
