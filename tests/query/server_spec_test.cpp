/*
 * Checks the value types that describe which server or service is wanted. ServerSpec trims the
 * default port from addresses and names, fills in what a constructor leaves out, and compares by
 * the properties that select a server. Its copies and assignments treat the additional
 * configuration differently. ServiceSpec adds a name and a protocol and points to a shared
 * ServerSpec.
 */
#include <gmock/gmock.h>

#include <functional>

#include "support/captured_log.h"
#include "vekframework/ServerSpec.h"
#include "vekframework/ServiceSpec.h"
#include "veklibhelper/property_ids.h"

using namespace Nimbra500;
using namespace Veklibhelper500;

namespace {

TEST(ServerSpec, DropsOnlyTheDefaultPort) {
  EXPECT_EQ(ServerSpec(u"", u"k", u"host:6400").getDXN(), u"host");
  // The port goes only if it is exactly 6400, ends the text and follows the only colon. 64000
  // merely begins like it, and "a:b:6400" has a colon too many.
  for (const char16_t* kept :
       {u"host", u"host:6401", u"host:64000", u"host:6400:x", u"a:b:6400", u"@cluster"}) {
    EXPECT_EQ(ServerSpec(u"", u"k", kept).getDXN(), kept);
  }
}

TEST(ServerSpec, DropsThePortOfANameOnlyForACentralServer) {
  EXPECT_EQ(ServerSpec(u"alpha:6400", u"glt", u"").getName(), u"alpha");

  // The name is examined when a spec is built from arguments, and again by setDXN and setName.
  // Neither setKind nor copying does so, hence the port stays until the address is set.
  ServerSpec spec(u"alpha:6400", u"k", u"");
  spec.setKind(u"glt");
  EXPECT_EQ(spec.getName(), u"alpha:6400");
  EXPECT_EQ(ServerSpec(spec).getName(), u"alpha:6400");
  spec.setDXN(u"beta:6400");
  EXPECT_EQ(spec.getName(), u"alpha");
  EXPECT_EQ(spec.getDXN(), u"beta");
  spec.setName(u"gamma:6400");
  EXPECT_EQ(spec.getName(), u"gamma");
}

TEST(ServerSpec, EachConstructorPutsItsArgumentsInTheirPlaces) {
  const auto line = [](const char* cluster, const char* kind, const char* replace,
                       const char* criteria, const char* preferred, int group = 0, int mode = 0) {
    return ToSWCharString(FormatText(
        "dxn:d ,cluster:%1, kind:%2, name:n, wasReplaceAllowed:%3, criteria:%4, service name:, "
        "preferred:%5, group:%6, groupMode:%7, replaceAllowed: false",
        cluster, kind, replace, criteria, preferred, group, mode));
  };
  // Padded to six characters, as toString prints these two flags.
  const char *yes = "  true", *no = " false";
  // Without a flag of its own, replacing is allowed, and the server is preferred only if the kind
  // is exactly "glt"; "GLT" does not count. An explicit last flag overrides this both ways, as the
  // rows with `false, true` and `true, false` show.
  const std::pair<ServerSpec, SWCharString> cases[] = {
      {{u"n", u"k", u"d"}, line("", "k", yes, "", no)},
      {{u"n", u"GLT", u"d"}, line("", "GLT", yes, "", no)},
      {{u"n", u"glt", u"d", u"@c"}, line("@c", "glt", yes, "", yes)},
      {{u"n", u"glt", u"d", false}, line("", "glt", no, "", yes)},
      {{u"n", u"k", u"d", false, true}, line("", "k", no, "", yes)},
      {{u"n", u"k", u"d", u"@c", false}, line("@c", "k", no, "", no)},
      {{u"n", u"k", u"d", u"@c", false, 7, 2}, line("@c", "k", no, "", no, 7, 2)},
      {{u"n", u"glt", u"d", u"@c", u"a=b", false}, line("@c", "glt", no, "a=b", yes)},
      {{u"n", u"glt", u"d", u"@c", u"a=b", true, false}, line("@c", "glt", yes, "a=b", no)},
  };
  for (const auto& [spec, expected] : cases) EXPECT_EQ(spec.toString(), expected);
}

TEST(ServerSpec, EqualityIsAboutWhichServerIsWanted) {
  const ServerSpec original(u"n", u"k", u"d");
  // One property changes at a time, so a comparison that overlooks it fails here. Text compares
  // with case: "N" is not "n". The last entry differs from the original only in its preferred
  // flag.
  const std::function<void(ServerSpec&)> changes[] = {
      [](auto& s) { s.setName(u"N"); },
      [](auto& s) { s.setKind(u"K"); },
      [](auto& s) { s.setDXN(u"D"); },
      [](auto& s) { s.setCluster(u"@c"); },
      [](auto& s) { s.setGroup(1); },
      [](auto& s) { s.setGroupMode(1); },
      [](auto& s) { s.setCriteria(u"a=b"); },
      [](auto& s) { s.setServiceName(u"s"); },
      [](auto& s) { s = ServerSpec(u"n", u"k", u"d", true, true); },
  };
  for (const auto& change : changes) {
    ServerSpec changed(original);
    change(changed);
    EXPECT_FALSE(changed == original) << ToSAnsiString(changed.toString()).c_str();
  }

  // The replace flag, the cookie and the additional configuration do not take part in equality.
  ServerSpec alike(u"n", u"k", u"d", false);
  alike.setCookie(u"cookie");
  alike.getAdditionalConfig()->SetPropShort(PropId::ZQ_SERVER_PREF, 2);
  EXPECT_TRUE(alike == original);
}

TEST(ServerSpec, ACopyHasItsOwnConfigurationButAssignmentSharesIt) {
  ServerSpec original(u"n", u"k", u"d");
  EXPECT_EQ(original.GetServerPreference(), ServerSpec::SERVER_UNSPECIFIED);
  original.getAdditionalConfig()->SetPropShort(PropId::ZQ_SERVER_PREF, 1);

  const ServerSpec copy(original);
  ServerSpec assigned(u"", u"", u"");
  assigned = original;
  // Changed after both were made. The copy keeps 1, preferred, while the assigned spec refers to
  // the same configuration and sees 2, unpreferred.
  original.getAdditionalConfig()->SetPropShort(PropId::ZQ_SERVER_PREF, 2);

  EXPECT_EQ(copy.GetServerPreference(), ServerSpec::SERVER_PREFERRED);
  EXPECT_EQ(assigned.GetServerPreference(), ServerSpec::SERVER_UNPREFERRED);
}

TEST(ServerSpec, NewCriteriaDropWhatWasParsedOfTheOld) {
  ServerSpec spec(u"n", u"k", u"d", u"", u"a=b", true);
  const OperatorPtr parsed = MakeRef<AbstractOperator>(u"=");
  spec.setOperator(parsed);

  // Setting the same text again keeps the parsed operator, and a copy carries it along. Different
  // text must drop it, or the operator would answer for the old criteria.
  spec.setCriteria(u"a=b");
  EXPECT_EQ(ServerSpec(spec).getOperator(), parsed);
  spec.setCriteria(u"a=c");
  EXPECT_FALSE(spec.getOperator());
}

TEST(ServerSpec, TheDeprecatedFlagOnlyAsserts) {
  CapturedLog log;
  ServerSpec spec(u"n", u"k", u"d", false);
  spec.setReplaceAllowed(true);
  // The setter has changed nothing: both questions still answer false, as at construction.
  EXPECT_FALSE(spec.isReplaceAllowed());
  EXPECT_FALSE(spec.wasReplaceAllowed());
  EXPECT_EQ(log.Count(CapturedLog::Kind::kAssertion, "is deprecated."), 2u);
}

TEST(ServiceSpec, CopiesShareTheServer) {
  const auto server = MakeRef<ServerSpec>(u"n", u"k", u"d");
  ServiceSpec service(u"Logon", u"tcp");
  EXPECT_EQ(service.getProtocol(), u"tcp");
  EXPECT_FALSE(service.getServerSpec());

  service = ServiceSpec(u"Pinger", server, u"iiop");
  EXPECT_EQ(service.getName(), u"Pinger");
  EXPECT_EQ(service.getProtocol(), u"iiop");
  // The same object, not an equal one: the service keeps the pointer through construction and
  // assignment.
  EXPECT_EQ(service.getServerSpec(), server);
}

}  // namespace
