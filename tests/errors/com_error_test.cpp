#include "veklibhelper/com_error.h"

#include "errors/fixture.h"

namespace Veklibhelper500 {
namespace {

using ComError = ErrorsTest;

constexpr GUID kClass = {0xA1, 0xB2, 0xC3, {1, 2, 3, 4, 5, 6, 7, 0xFF}};
constexpr GUID kInterface = {2, 0, 0, {}};

TEST_F(ComError, PublishesAResourceTextInTheExceptionLocale) {
  GenericClientException::SetExceptionLocale(kGerman);
  EXPECT_EQ(ReportMorvethError(kClass, kInterface, kPlain, {}, S_OK), DISP_E_EXCEPTION);
  const ComErrorInfo info = GetErrorInfo().value();
  EXPECT_EQ(info.guid, kInterface);
  EXPECT_EQ(info.description, u"schlicht");
  EXPECT_EQ(info.source, u"");

  RegisterProgID(kClass, u"Host.Store.1");
  EXPECT_EQ(ReportMorvethError(kClass, kInterface, kPair, {u"a", u"b"}, E_FAIL), E_FAIL);
  EXPECT_EQ(GetErrorInfo().value().source, u"Host.Store.1");
}

TEST_F(ComError, PublishesOnlyTheFirstMessageAsFarAsItGoes) {
  EXPECT_EQ(ReportMorvethError(kClass, kInterface, Mapped(Refusal({}))), E_INVALIDARG);
  EXPECT_EQ(ReportMorvethError(kClass, kInterface, Mapped(Refusal({u"stray"}))), E_INVALIDARG);
  EXPECT_FALSE(GetErrorInfo());

  const auto published = [](const GenericClientException& exception) {
    EXPECT_EQ(ReportMorvethError(kClass, kInterface, exception), exception.get_ErrorCode());
    return GetErrorInfo().value().description;
  };
  EXPECT_EQ(published(Mapped(Refusal({Id{kWrap, 1}, Id{kPlain, 0}, Id{kPair, 0}}))), u"(plain)");
  EXPECT_EQ(published(Mapped(Refusal({Id{kPair, 9}, u"a"}))), u" after a");

  auto messages = Mapped(Refusal({Id{kPair, 3}, u"a", u"b", u"c"})).get_messages();
  messages[2]._d(GenericClientException::message_type{9});
  EXPECT_EQ(published({E_FAIL, messages, nullptr}), u" after a");
}

TEST_F(ComError, NamesTheFailedObjectOnlyWhenThereIsExactlyOne) {
  const std::tuple<SupplErrorInfo, HRESULT, std::int32_t> cases[] = {
      {{}, S_OK, 0}, {BatchOf({42}), S_OK, 42}, {BatchOf({1, 2}), E_FAIL, 0}};
  for (const auto& [info, result, expected] : cases) {
    std::int32_t id = -1;
    EXPECT_EQ(GetObjectIDThatFailed({1, {}, nullptr, info}, id), result);
    EXPECT_EQ(id, expected);
  }
}

}  // namespace
}  // namespace Veklibhelper500
