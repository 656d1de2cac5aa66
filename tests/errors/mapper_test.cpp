#include "errors/fixture.h"

namespace Veklibhelper500 {
namespace {

using Mapper = ErrorsTest;
using Nimbra500::ResourceText;
using testing::ElementsAre;

TEST_F(Mapper, ASystemExceptionGetsItsRowADetailAndOneEvent) {
  const GenericClientException mapped = Mapped(CORBA_TRANSIENT("r"));
  EXPECT_EQ(CodeOf(mapped), 0x8004080B);
  EXPECT_EQ(mapped.get_Reason(), ResourceText(42161) + u"\n");
  EXPECT_EQ(mapped.get_Detail(),
            u"x.cpp(12) \nType:IDL:omg.org/CORBA/TRANSIENT:1.0 Status: Failed on the client."
            u" Reason: r");

  const auto events = log.Records(CapturedLog::Kind::kEvent);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::tuple(events[0].level, events[0].category, events[0].messageId),
            std::tuple(2, 21, 34700u));
  EXPECT_TRUE(log.Traced("CORBA System exception: x.cpp(12)"));
  EXPECT_THAT(log.Assertions(), testing::IsEmpty());
}

TEST_F(Mapper, WhatHasNoRowIsAnUnknownError) {
  struct Derived : CORBA_TRANSIENT {};
  EXPECT_EQ(CodeOf(Mapped(Derived())), 0x80040817);

  try {
    MapThrowCORBAUser(Refusal({Id{kPlain, 0}}), "u.cpp", 1);
  } catch (const GenericClientException& thrown) {
    EXPECT_EQ(CodeOf(thrown), 0x80040817);
    EXPECT_EQ(thrown.get_Detail(), u"u.cpp(1) \nUnknown corba exception");
  }
  EXPECT_THAT(log.Assertions(), ElementsAre("Unknown corba exception", "Unknown corba exception"));
  EXPECT_EQ(log.Records(CapturedLog::Kind::kEvent).back().level, 0);
}

TEST_F(Mapper, SocksErrorsNameTheHopAndTheCause) {
  struct Derived : CORBA_SOCKS_NEGOTIATION {
    using CORBA_SOCKS_NEGOTIATION::CORBA_SOCKS_NEGOTIATION;
  };
  for (const auto& [cause, text] : {std::pair(5, 47615), {12, 47614}, {16, 47622}, {17, 47614}}) {
    EXPECT_THAT(log.Assertions(), testing::IsEmpty());
    const GenericClientException mapped = Mapped(Derived("", 0x10000 + cause));
    EXPECT_EQ(CodeOf(mapped), 0x80040815);
    EXPECT_EQ(mapped.get_Reason(), ResourceText(47630, 2, ResourceText(text)) + u"\n");
  }
  EXPECT_EQ(log.Assertions().size(), 1u);
  EXPECT_EQ(Mapped(CORBA_SOCKS_SERVER("", 0xFFFF0000)).get_Reason(),
            ResourceText(47631, 65536) + u"\n");
}

TEST_F(Mapper, AServerExceptionKeepsItsCodeAndDetailsAndLogsNoEvent) {
  VEK_vek_abuse refusal = Refusal({Id{kPlain, 0}});
  refusal.details = u"D";
  const GenericClientException mapped = Mapped(refusal);
  EXPECT_EQ(CodeOf(mapped), 0x80040003);
  EXPECT_EQ(mapped.get_Detail(), u"D\nServer exception caught at x.cpp(12) ");
  EXPECT_EQ(mapped.get_SupplErrInfo().get_Discriminant(), SupplErrorInfo::NotUsed);

  refusal.errCode = -1;
  refusal.supplErrInfo <<= Id{1, 2};
  EXPECT_EQ(CodeOf(Mapped(refusal)), 0xFFFFFFFF);
  EXPECT_EQ(Mapped(refusal).get_SupplErrInfo().get_Discriminant(), SupplErrorInfo::Undefined);
  EXPECT_THAT(log.Events(), testing::IsEmpty());
}

TEST_F(Mapper, OnlyABareBatchMessageTakesItsCodeAndTextFromTheItems) {
  SResManager::Override(48161, u"locked");
  SResManager::Override(48162, u"batch:%1");
  const struct {
    std::vector<Entry> entries;
    OBFixSeq<CORBA_Long> failureCodes;
    std::uint32_t code;
    const char16_t* reason;
  } cases[] = {
      {{Id{48162, 0}}, {0x71E01, 5}, 0x80041E01, u"batch:\nlocked\nMessage 0\n"},
      {{Id{48162, 0}}, {0x1E01, 0x1E01, 0x1E01}, 0x80041E01, u"batch:\nlocked\nlocked\n"},
      {{Id{48162, 0}}, {}, 0x80040003, u"batch:\n"},
      {{Id{48162, 1}, u"own"}, {0x1E01, 5}, 0x80040003, u"batch:own\n"},
      {{Id{kPlain, 0}}, {0x1E01, 5}, 0x80040003, u"plain\n"},
  };
  for (const auto& [entries, failureCodes, code, reason] : cases) {
    VEK_vek_abuse refusal = Refusal(entries);
    refusal.supplErrInfo <<= VEK_VEKi_InfoStore::BatchError{{7, 9}, failureCodes, {11}};
    const GenericClientException mapped = Mapped(refusal);
    EXPECT_EQ(CodeOf(mapped), code);
    EXPECT_EQ(mapped.get_Reason(), reason);
    EXPECT_THAT(mapped.get_SupplErrInfo().get_BatchError().m_untriedItems, ElementsAre(11));
  }
}

}  // namespace
}  // namespace Veklibhelper500
