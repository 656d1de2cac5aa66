#include <gmock/gmock.h>

#include "name_client.h"
#include "platform/base/string_helper.h"
#include "support/captured_log.h"
#include "support/name_server.h"

namespace {

using namespace Nimbra500;
using namespace test_support;
using testing::ElementsAre;
using testing::IsEmpty;

class NameServiceTest : public testing::Test {
 protected:
  CORBA_Object_var NewObject() const {
    return new Veklibhelper500::QUVASimpleFactory(m_orb, {}, {}, {}, {}, {}, {}, {}, {}, {}, false);
  }

  const CORBA_ORB_var m_orb = CORBA_ORB_init();
  const CORBA_Object_var m_object = NewObject();
  NameServer m_server;
  const NameClient m_client{m_server.Uri()};
};

TEST_F(NameServiceTest, ANameIsHeldUntilItsObjectDiesOrGivesItUp) {
  CORBA_Object_var holder = NewObject();
  EXPECT_EQ(m_client.Register(u"site", u"a", u"k", holder), NS_NoError);
  EXPECT_EQ(m_client.Register(u"site", u"a", u"k", holder), NS_NoError);
  EXPECT_EQ(m_client.Register(u"SITE", u"a", u"k", m_object), NS_AlreadyBound);
  EXPECT_TRUE(NS(CheckValidity)(m_client.Handle(), m_client.Resolve(u"site", u"a")));

  holder = nullptr;
  EXPECT_FALSE(NS(CheckValidity)(m_client.Handle(), m_client.Resolve(u"site", u"a")));
  EXPECT_EQ(m_client.Register(u"site", u"a", u"k", m_object), NS_NoError);
  EXPECT_EQ(m_client.Resolve(u"site", u"a").in(), m_object.in());

  EXPECT_TRUE(NS(Unregister)(m_client.Handle(), {u"Site", u""}, {u"a", u"k"}));
  EXPECT_FALSE(NS(Unregister)(m_client.Handle(), {u"site", u""}, {u"a", u"k"}));
  EXPECT_EQ(m_client.Error().code, NS_NotFound);
}

TEST_F(NameServiceTest, RefusesAnEmptyIdAndAParentThatIsNoContext) {
  EXPECT_EQ(m_client.Register(u"site", u"", u"k", m_object), NS_InvalidName);
  ASSERT_EQ(m_client.Register(u"", u"leaf", u"", m_object), NS_NoError);
  EXPECT_EQ(m_client.Register(u"leaf", u"a", u"k", m_object), NS_InvalidName);
}

TEST_F(NameServiceTest, FindsByPatternInAContextAndItsParts) {
  const char16_t* const entries[][3] = {
      {u"Site", u"b", u"Job"},       {u"site", u"a_1", u"job"}, {u"site", u"ax1", u"job"},
      {u"site", u"c", u"cache"},     {u"site.x", u"d", u"job"}, {u"sites", u"e", u"job"},
      {u"東京", u"Größe日", u"job"}, {u"", u"top", u"job"},     {u"odd", u"[5%]", u"job"}};
  for (const auto& [parent, id, kind] : entries) {
    ASSERT_EQ(m_client.Register(parent, id, kind, m_object), NS_NoError);
  }
  const auto literal = SQueryString::WrapWildCardCharsFromString;

  EXPECT_THAT(m_client.Find(u"site", u"%", u"JOB"), ElementsAre("a_1", "ax1", "b", "x.d"));
  EXPECT_THAT(m_client.Find(u"site", u"a_1"), ElementsAre("a_1", "ax1"));
  EXPECT_THAT(m_client.Find(u"site", literal(u"a_1")), ElementsAre("a_1"));
  EXPECT_THAT(m_client.Find(u"odd", literal(u"[5%]")), ElementsAre("[5%]"));
  EXPECT_THAT(m_client.Find(u"site.x"), ElementsAre("d"));
  EXPECT_THAT(m_client.Find(u"東京", u"größe_"), ElementsAre("Größe日"));
  EXPECT_THAT(m_client.Find(u"", u"%t%"), ElementsAre("site.a_1", "site.ax1", "site.b", "site.c",
                                                      "site.x.d", "sites.e", "top"));
  EXPECT_THAT(m_client.Find(u"sit"), IsEmpty());
}

TEST_F(NameServiceTest, FindsMoreEntriesThanOneCallLists) {
  for (int i = 0; i < 410; ++i) {
    ASSERT_EQ(m_client.Register(u"site", SWCharString() << i, u"k", m_object), NS_NoError);
  }
  EXPECT_EQ(m_client.Find(u"site").size(), 410u);
}

TEST_F(NameServiceTest, AHandleOutlastsTheServer) {
  ASSERT_EQ(m_client.Register(u"site", u"a", u"k", m_object), NS_NoError);
  m_server.Kill();
  m_server.Start();
  EXPECT_THAT(m_client.Find(u"site"), ElementsAre("a"));

  m_server.Kill();
  const NameClient late(u"socks://5;user:secret@proxy:1080/" + std::u16string(m_server.Uri()));
  EXPECT_EQ(late.Error().code, NS_CannotConnect);
  EXPECT_FALSE(late.Error().text.contains(u"secret"));
  m_server.Start();
  EXPECT_THAT(late.Find(u"site"), ElementsAre("a"));
}

TEST_F(NameServiceTest, GivesUpOnAServerThatHangs) {
  // Costs the client's call time-out, 5 s of real time.
  m_server.Process().Freeze();
  EXPECT_EQ(m_client.Register(u"site", u"a", u"k", m_object), NS_CannotConnect);
}

TEST(NameServiceAddressTest, AMalformedOneStillGivesAHandleThatTellsWhy) {
  for (const char16_t* uri : {u"", u"host:port", u"[::1", u"a,:b"}) {
    const NameClient client(uri);
    EXPECT_EQ(client.Error().code, NS_InvalidAddress) << ToSAnsiString(uri).view();

    char16_t text[] = u"xxxxx";
    NS(GetLastError)(client.Handle(), nullptr, text, 4);
    EXPECT_EQ(WideText(text).size(), 3u);
    EXPECT_EQ(text[4], u'x');
  }
}

TEST(NameKeyTest, AnOverlongTextIsCutAndTerminated) {
  const CapturedLog log;
  const ID_Kind_Struct fitting(std::u16string(1023, u'i'), std::u16string(255, u'k'));
  EXPECT_THAT(log.Assertions(), IsEmpty());

  const ID_Kind_Struct cut(std::u16string(1024, u'i'), std::u16string(300, u'k'));
  EXPECT_TRUE(log.Asserted("idlen < MAX_NCKEY_ID_LENGTH && kindlen < MAX_NCKEY_KIND_LENGTH"));
  EXPECT_EQ(SWCharString(cut.id), fitting.id);
  EXPECT_EQ(SWCharString(cut.kind), fitting.kind);
}

}  // namespace
