#include "errors/fixture.h"
#include "idl/VEKa.h"
#include "platform/broker/orb.h"
#include "support/child_process.h"
#include "vekframework/VEKFrameworkException.h"
#include "veklibhelper/com_error.h"

namespace Veklibhelper500 {
namespace {

using Nimbra500::ResourceText;
using testing::ElementsAre;

class RemoteErrors : public ErrorsTest {
 protected:
  RemoteErrors() {
    const CORBA_Object_var object = orb->string_to_object(server.ReadLine().value().c_str());
    administrator = VEK_VEKa_VEKAdministrator::_narrow(object);
  }

  // The server refuses with `name` as the first argument of its message.
  std::unique_ptr<CORBA_Exception> FailureOfCall(const char16_t* name) {
    try {
      VEK_VEKa_VEKServiceAdmin_var(administrator->getServiceAdmin(name));
    } catch (const CORBA_Exception& caught) {
      return std::unique_ptr<CORBA_Exception>(caught._OB_clone());
    }
    throw std::logic_error("the call succeeded");
  }

  test_support::ChildProcess server{test_support::BuiltProgram("refusing_server")};
  CORBA_ORB_var orb = CORBA_ORB_init();
  VEK_VEKa_VEKAdministrator_var administrator;
};

TEST_F(RemoteErrors, AServantsRefusalReachesAComCaller) {
  const SWCharString text = u"日本 after Grüße 😀 %2";
  const auto failure = FailureOfCall(u"Grüße 😀 %2");

  const GenericClientException mapped = Mapped(*failure);
  EXPECT_EQ(CodeOf(mapped), 0x8004000C);
  EXPECT_EQ(mapped.get_Reason(), text + u"\n");
  EXPECT_EQ(mapped.get_Detail(),
            u"VEK_Abuse exception 12 at störe.cpp 102 {Grüße 😀 %2, 日本}\n\t...why\n\n"
            u"Server exception caught at x.cpp(12) ");
  const SupplErrorInfo::ErrInfoBatch batch = mapped.get_SupplErrInfo().get_BatchError();
  EXPECT_THAT(batch.m_failureCodes, ElementsAre(MakeHResult(0x80041E01)));
  EXPECT_THAT(batch.m_untriedItems, ElementsAre(43, 44));

  const VEKFrameworkException wrapped(VEKFrameworkException::SERVER_EXCEPTION, u"", 61304, *failure,
                                      u"host1");
  EXPECT_EQ(wrapped.vekErrCode(), 12);
  EXPECT_TRUE(wrapped.toString().ends_with(text + u"\nhost1"));

  std::int32_t failedId = 0;
  EXPECT_EQ(GetObjectIDThatFailed(mapped, failedId), S_OK);
  EXPECT_EQ(failedId, 42);
  EXPECT_EQ(ReportMorvethError({}, {}, mapped), mapped.get_ErrorCode());
  EXPECT_EQ(GetErrorInfo().value().description, text);
  EXPECT_THAT(log.Assertions(), testing::IsEmpty());
  EXPECT_THAT(log.Events(), testing::IsEmpty());
}

TEST_F(RemoteErrors, AKilledServerGivesItsCodeAndOneEvent) {
  FailureOfCall(u"");
  server.Kill();
  // The first call may still find the dead connection; the second has to make a new one.
  FailureOfCall(u"");

  const auto failure = FailureOfCall(u"");
  const VEKFrameworkException wrapped(VEKFrameworkException::CORBA_SYSTEM_ERROR, u"", 61301,
                                      *failure, u"host1");
  EXPECT_EQ(wrapped.vekErrCode(), 0);
  EXPECT_THAT(wrapped.getSubstParam(), ElementsAre(ResourceText(42161) + u"\n", u"host1"));
  EXPECT_EQ(log.Events().size(), 1u);
  EXPECT_EQ(CodeOf(Mapped(*failure)), 0x8004080B);
}

}  // namespace
}  // namespace Veklibhelper500
