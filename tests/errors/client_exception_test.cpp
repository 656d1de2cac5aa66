#include "errors/fixture.h"

namespace Veklibhelper500 {
namespace {

using ClientException = ErrorsTest;

TEST_F(ClientException, CollectsMessagesAndPrependsDetails) {
  GenericClientException exception;
  EXPECT_EQ(exception.get_messages().at(0).msgId().msgId, 48133u);

  exception.clear_Message();
  exception.add_Message(kPair, {u"a", u"b"});
  exception.add_Message(kPlain, {});
  EXPECT_EQ(exception.get_Reason(), u"b after a\nplain\n");

  for (const char16_t* text : {u"A", static_cast<const char16_t*>(nullptr), u"B"}) {
    exception.add_Detail(text);
  }
  EXPECT_EQ(exception.get_Detail(), u"B\n\nA\n");
}

TEST_F(ClientException, NeverWritesBeyondABuffer) {
  const GenericClientException exception(1, kPlain, {}, u"d");
  char16_t buffer[] = u"######";
  exception.get_Reason(buffer, 0);
  exception.get_Reason(nullptr, 4);
  EXPECT_EQ(SWCharString(buffer), u"######");
  EXPECT_TRUE(log.Asserted("size > 0") && log.Asserted("buffer != NULL"));

  exception.get_Reason(buffer, 4);
  EXPECT_EQ(SWCharString(buffer, 6), SWCharString(u"pla\0##", 6));
  exception.get_Detail(buffer, 4);
  EXPECT_EQ(SWCharString(buffer), u"d");
}

TEST_F(ClientException, KeepsItsBatchErrorThroughCopiesAndSelfAssignment) {
  GenericClientException original(1, {}, nullptr, BatchOf({7, 9}));
  const GenericClientException& same = original;
  original = same;
  original.set_SupplErrInfo(original.get_SupplErrInfo());
  const GenericClientException copy = original;
  original.set_SupplErrInfo({});

  EXPECT_THAT(copy.get_SupplErrInfo().get_BatchError().m_failedItems, testing::ElementsAre(7, 9));
  EXPECT_THAT(original.get_SupplErrInfo().get_BatchError().m_failedItems, testing::IsEmpty());
  EXPECT_EQ(log.Count(CapturedLog::Kind::kAssertion, "m_discriminant == BatchError"), 1u);
}

TEST_F(ClientException, AMisusedEntryAsserts) {
  GenericClientException::message_union entry;
  entry.msgString(u"text");
  entry._d(GenericClientException::mt_string);
  EXPECT_THAT(log.Assertions(), testing::IsEmpty());
  entry.msgId();
  EXPECT_TRUE(log.Asserted("_OB_check((message_type)0)"));

  entry = GenericClientException::message_union();
  entry.msgString();
  EXPECT_TRUE(log.Asserted("_ob_i_") && log.Asserted("_OB_check((message_type)1)"));
}

}  // namespace
}  // namespace Veklibhelper500
