#include <gmock/gmock.h>

#include <sstream>

#include "idl/ImplServ_skel.h"
#include "idl/QUVAa_skel.h"
#include "platform/broker/orb.h"

namespace {

using Text = const CORBA_WChar*;
using Names = VEK_SeqNames;
using Listener = VEK_VEKa_VEKListener*;

class Factory : public ImplServ_QUVAFactoryEx_skel {
  CORBA_Object* newService(Text, Text) override { return {}; }
  CORBA_WChar* versionInfo() override { return {}; }
  CORBA_WChar* getVersion() override { return {}; }
  CORBA_WChar* startTime() override { return {}; }
  CORBA_Float getVEKSchema() override { return {}; }
  bool isServerReady() override { return {}; }
  bool isServerShutdownPending() override { return {}; }
  CORBA_Object* newBrowser(Text, Text) override { return {}; }
  void killServer(CORBA_UShort) override {}
  bool isShareable() override { return {}; }
  bool isTerminateOnIdle() override { return {}; }
  CORBA_Long maxConnects() override { return {}; }
  CORBA_Long currentConnects() override { return {}; }
  Names* getServices() override { return {}; }
  CORBA_Float getServiceSchema(Text) override { return {}; }
  SeqObjects* newServices(const Names&, const Names&) override { return {}; }
  CORBA_Object* newServiceEx(Text, Text, const char*, char*&) override { return {}; }
  SeqObjects* newServicesEx(const Names&, const Names&, const Names&, OBStrSeq*&) override {
    return {};
  }
};

// The only interface with two bases, which meet again in VEKServiceAdmin.
class Admin : public QUVA_QUVAa_QUVAServiceAdminEx_skel {
  CORBA_WChar* getName() override { return CORBA_wstring_dup(u"admin"); }
  Names* getAvailableMetrics() override { return {}; }
  VEK_SeqProperty* getNVMetrics(const Names&) override { return {}; }
  CORBA_Any* getMetric(Text) override { return {}; }
  bool registerMetricsListener(Listener, const Names&) override { return {}; }
  bool unregisterMetricsListener(Listener) override { return {}; }
  bool reregisterMetricsListener(Listener, const Names&) override { return {}; }
  Names* getAvailableParameters() override { return {}; }
  CORBA_Any* getParam(Text) override { return {}; }
  VEK_SeqProperty* getNVParams(const Names&) override { return {}; }
  void setNVParams(const VEK_SeqProperty&) override {}
  Names* getAvailableParamObjs() override { return {}; }
  CORBA_Object* getParamObj(Text) override { return {}; }
  bool registerParamsListener(Listener, const Names&) override { return {}; }
  bool unregisterParamsListener(Listener) override { return {}; }
  bool reregisterParamsListener(Listener, const Names&) override { return {}; }
  void free() override {}

  void setParam(Text, const CORBA_Any&) override {
    VEK_vek_abuse abuse;
    // An entry that is not set cannot be sent.
    abuse.messages.append();
    throw abuse;
  }

  void setParamEx(Text name, const CORBA_Any& value, CORBA_Any*& answer) override {
    answer = new CORBA_Any(value);
    if (*name == 0) throw VEK_vek_abuse();
  }
};

// Those of the blank-separated `names` for which the servant finds no handler.
std::vector<std::string> Unknown(CORBA_Object_skel&& servant, const std::string& names) {
  struct Request final : OBServerRequest {
    const char* Operation() const override { return name.c_str(); }
    void Serve(OBUpcallSteps&, const OBRaises&) override {}
    std::string name;
  } request;

  std::vector<std::string> unknown;
  for (std::istringstream words(names); words >> request.name;) {
    if (!servant._OB_dispatch(request)) unknown.push_back(request.name);
  }
  return unknown;
}

TEST(Skeleton, FindsEveryOperationAndNoOther) {
  EXPECT_THAT(Unknown(Factory(),
                      "newService versionInfo getVersion startTime getVEKSchema isServerReady "
                      "isServerShutdownPending newBrowser killServer isShareable isTerminateOnIdle "
                      "maxConnects currentConnects getServices getServiceSchema newServices "
                      "newServiceEx newServicesEx _is_a newServiceE"),
              testing::ElementsAre("newServiceE"));
  EXPECT_THAT(Unknown(Admin(),
                      "getName getAvailableMetrics getNVMetrics getMetric registerMetricsListener "
                      "unregisterMetricsListener reregisterMetricsListener getAvailableParameters "
                      "getParam getNVParams setNVParams setParam getAvailableParamObjs getParamObj "
                      "registerParamsListener unregisterParamsListener reregisterParamsListener "
                      "free setParamEx _non_existent getname"),
              testing::ElementsAre("getname"));
}

TEST(Skeleton, ServesWhatItInheritsFromTwoBases) {
  OBProperties::instance()->setProperty("ooc.boa.host", "127.0.0.1");
  const OBObjVar<Admin> servant = new Admin;
  CORBA_Object plain;
  plain._OB_copyFrom(servant);
  EXPECT_TRUE(plain._is_a(QUVA_QUVAa_QUVAServiceAdmin::_OB_id));
  EXPECT_FALSE(plain._is_a(QUVA_QUVAa_QUVAListener::_OB_id));

  const VEK_VEKa_VEKServiceAdminEx_var stub = VEK_VEKa_VEKServiceAdminEx::_narrow(&plain);
  ASSERT_TRUE(stub);
  EXPECT_EQ(CORBA_WString_var(stub->getName()).view(), u"admin");

  CORBA_Any value;
  value <<= 2.5;
  CORBA_Any_var answer;
  stub->setParamEx(u"name", value, answer.out());
  double number = 0;
  EXPECT_TRUE((*answer >>= number) && number == 2.5);
  EXPECT_THROW(stub->setParamEx(u"", value, answer.out()), VEK_vek_abuse);

  try {
    stub->setParam(u"name", value);
    ADD_FAILURE() << "no exception";
  } catch (const CORBA_BAD_PARAM& failure) {
    EXPECT_EQ(failure.completed(), CORBA_COMPLETED_YES);
  }
}

}  // namespace
