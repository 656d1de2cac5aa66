#include "veklibhelper/cluster_cache.h"

#include <gmock/gmock.h>

#include "support/printers.h"

namespace {

using namespace Nimbra500;
using namespace Veklibhelper500;
using Cache = CGLTClusterCacheManager;
using testing::ElementsAre;

class ClusterCacheTest : public testing::Test {
 protected:
  // As "name=data name=data".
  SWCharString Stored() const {
    SWCharString text;
    for (const auto& [name, data] : m_key.EnumerateValues()) text << name << '=' << data << ' ';
    return text.trimmed();
  }

  // As "cluster=members", or "none".
  SWCharString Find(const char16_t* name) const {
    SWCharString cluster = u"stale", members = u"stale";
    return m_cache.GetCachedMembers(name, cluster, members) ? cluster + u'=' + members : u"none";
  }

  const UserCompanyRegistry m_key{u"Enterprise\\DXNClusterMembers"};
  Cache m_cache;
};

TEST(ClusterListTest, ReadsOnlyTerminatedMembersAndRoundTripsAny) {
  Cache::MemberSet members = {u"stale"};
  EXPECT_TRUE(Cache::ClusterListToSet(u"B;;a:1;b;last", members));
  EXPECT_THAT(members, ElementsAre(u"a:1", u"B"));
  for (const char16_t* list : {u"", u";;", u"last"}) {
    EXPECT_FALSE(Cache::ClusterListToSet(list, members));
  }

  const Cache::MemberSet awkward = {u"socks://5;u:p%3b@proxy:1080/host", u"[::1]:6400"};
  SWCharString list = u"stale;";
  Cache::ClusterSetToList(awkward, list);
  EXPECT_TRUE(Cache::ClusterListToSet(list, members));
  EXPECT_EQ(members, awkward);
}

TEST_F(ClusterCacheTest, FindsAClusterByItsNameOrByAMember) {
  m_key.WriteValue(u"note", u"lone;");
  m_key.WriteValue(u"@a", u"db.east.com;db.west.com;web.east.com;twin.x;twin.y;");
  m_key.WriteValue(u"@b", u"db:6400;app:7000");

  EXPECT_EQ(Find(u"@B"), u"@B=db:6400;app:7000");
  EXPECT_EQ(Find(u"@c"), u"none");
  EXPECT_EQ(Find(u""), u"none");
  EXPECT_EQ(Find(u"DB"), u"@b=db:6400;app:7000");
  EXPECT_EQ(Find(u"app:7000"), u"@b=db:6400;app:7000");
  EXPECT_TRUE(Find(u"web").starts_with(u"@a=db.east.com;"));
  EXPECT_EQ(Find(u"app"), u"=app");
  EXPECT_EQ(Find(u"lone"), u"=lone");
  EXPECT_THROW(Find(u"twin"), MultiClusterException);
}

TEST_F(ClusterCacheTest, AMemberThatJoinsAClusterLeavesTheOthers) {
  m_key.WriteValue(u"note", u"x;");
  m_key.WriteValue(u"@b", u"Z;X;Kept;");
  m_key.WriteValue(u"@c", u"y;");
  m_key.WriteValue(u"@d", u"Q;P;");

  m_cache.UpdateCache(u"@a", u"Y;x;", false);
  EXPECT_EQ(Stored(), u"note=x; @b=Kept;Z; @d=Q;P; @a=y;x;");

  m_cache.UpdateCache(u"@D", u"q;p;", false);
  CClusterCacheManagerBackend().UpdateCache(u"no-cluster", u"z;y;", false);
  EXPECT_EQ(Stored(), u"note=x; @b=Kept; @d=Q;P; @a=x;");
}

TEST_F(ClusterCacheTest, KeepsOldMembersOnlyWhenAskedAndNeverGluesThemOn) {
  const struct {
    const char16_t* list;
    bool keepOld;
    const char16_t* stored;
  } cases[] = {{u"D;c;", false, u"@a=d;c;"}, {u"D;c;", true, u"@a=d;c;b;"},
               {u"d", true, u"@a=d;b;c;"},   {u"d;B", true, u"@a=d;b;c;"},
               {u"", true, u"@a=b;c;"},      {u"b;c;d", true, u"@a=b;c;d"}};
  for (const auto& [list, keepOld, stored] : cases) {
    m_key.WriteValue(u"@a", u"c;B;");
    m_cache.UpdateCache(u"@a", list, keepOld);
    EXPECT_EQ(Stored(), stored);
  }
}

}  // namespace
