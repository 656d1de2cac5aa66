/*
 * Reads addresses with ;name=value components, changes them and writes them out again, then joins
 * a socks route to an address and splits it off. The common demand is that text put into one part
 * is not taken for another part.
 */
#include "platform/base/uri.h"

#include <gtest/gtest.h>

#include "platform/base/socks_helpers.h"
#include "support/printers.h"

namespace Nimbra500 {
namespace {

TEST(Uri, ReadsAndWritesComponents) {
  // Names match in any case, the first = ends the name, and an empty component is dropped when
  // written.
  ZQUri uri(u"quva:iiop://[::1]:6400;A=1=2;;flag;b=x");
  SWCharString value;
  EXPECT_TRUE(uri.GetComponent(u"a", value));
  EXPECT_FALSE(uri.GetComponent(u"c", value));
  EXPECT_EQ(value, u"1=2");

  uri.SetComponent(u"B", u"y");
  EXPECT_EQ(uri.toString(), u"quva:iiop://[::1]:6400;A=1=2;flag=;b=y");
  EXPECT_EQ(ZQUri(u"quva:iiop://;S2SDSCVRY=true").toString(), u"quva:iiop://;S2SDSCVRY=true");
}

TEST(Uri, NoValueOrHostCanAddAComponent) {
  ZQUri made = ZQUri::ForHost(u"host;X=1");
  made.SetComponent(u"ID", u"%3b;X=1");

  const ZQUri read(made.toString());
  SWCharString value;
  EXPECT_FALSE(read.GetComponent(u"X", value));
  EXPECT_TRUE(read.GetComponent(u"ID", value));
  EXPECT_EQ(value, u"%3b;X=1");
  EXPECT_EQ(read.toString(), made.toString());
}

TEST(SocksHelpers, SplitsOffTheRouteAndQuotesListMembers) {
  for (const SWCharString route : {u"", u"socks://5;u:p/%25@proxy:1080"}) {
    const SWCharString uri = SocksHelpers::MakeURI(route, u"host:6400");
    SWCharString first, address;
    SocksHelpers::SplitURI(uri, first, address);
    EXPECT_EQ(first, route);
    EXPECT_EQ(address, u"host:6400");

    // Quoting has to hide the semicolons and still give the same URI back after the list was put
    // in lower case.
    const SWCharString stored = SocksHelpers::DXNListToLower(SocksHelpers::QuoteForRegistry(uri));
    EXPECT_FALSE(stored.contains(u';'));
    EXPECT_EQ(SocksHelpers::UnquoteForRegistry(stored), uri);
  }
  EXPECT_EQ(SocksHelpers::QuoteForRegistry(u"[::1]:6400"), u"[::1]:6400");
}

}  // namespace
}  // namespace Nimbra500
