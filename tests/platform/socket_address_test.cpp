/*
 * Checks the text side of sockets: splitting and joining host and port, recognizing numeric
 * addresses, comparing hosts, and looking up names. The first tests need only their tables. The
 * lookups then run against a fake resolver with fixed answers, and finally against the system's
 * own.
 */
#include <gmock/gmock.h>

#include "platform/base/socket.h"
#include "support/fake_resolver.h"
#include "support/printers.h"

namespace {

using namespace Nimbra500;
using namespace std::string_view_literals;
using testing::ElementsAre;
using testing::IsEmpty;

TEST(AddressText, SplitsIntoHostAndPort) {
  using enum CZQSocket::SplitResult;
  // Several colons make a bare IPv6 address, so "fe80::1:80" is all host, and only brackets can
  // give such a host a port. "db:1:2" is no address, so its port is malformed. 4294967376 is 2 to
  // the 32nd plus 80 and must not wrap round to port 80.
  const struct {
    SWCharString text;
    CZQSocket::SplitResult result;
    SWCharString name;
    std::int32_t port;
  } cases[] = {
      {u"", kOk, u"", -1},
      {u"db", kOk, u"db", -1},
      {u"db:0", kOk, u"db", 0},
      {u"db:65535", kOk, u"db", 65535},
      {u":80", kOk, u"", 80},
      {u"fe80::1:80", kOk, u"fe80::1:80", -1},
      {u"[::1]", kOk, u"::1", -1},
      {u"[fe80::1%lo]:80", kOk, u"fe80::1%lo", 80},
      {u"db:65536", kMalformedPort, u"db", -1},
      {u"db:4294967376", kMalformedPort, u"db", -1},
      {u"db:", kMalformedPort, u"db", -1},
      {u"db:-1", kMalformedPort, u"db", -1},
      {u"db:+1", kMalformedPort, u"db", -1},
      {u"db:1:2", kMalformedPort, u"db", -1},
      {u"6400:abc", kMalformedPort, u"6400", -1},
      {u"[::1]:x", kMalformedPort, u"::1", -1},
      {u"[::1", kMalformedHost, u"[::1", -1},
      {u"[::1]80", kMalformedHost, u"[::1]80", -1},
  };
  for (const auto& expected : cases) {
    SCOPED_TRACE(testing::PrintToString(expected.text));
    SWCharString name(expected.text.view());
    std::int32_t port = -1;
    // The same string is input and output, so the input must not be overwritten while it is still
    // needed.
    EXPECT_EQ(CZQSocket::splitNamePortDetailed(name, name, port), expected.result);
    EXPECT_EQ(name, expected.name);
    EXPECT_EQ(port, expected.port);
    // Joining must restore the original text, including the brackets round an IPv6 host.
    if (port != -1) {
      EXPECT_EQ(CZQSocket::appendPort(name, port), expected.text);
    }
  }
}

TEST(AddressText, OnlyWholeAddressesAreNumeric) {
  EXPECT_TRUE(CZQSocket::isNumericIPv4(u"10.0.0.1"));
  EXPECT_FALSE(CZQSocket::isNumericIPv4("::ffff:10.0.0.1"));
  EXPECT_TRUE(CZQSocket::isNumericIPv6("::ffff:10.0.0.1"));
  EXPECT_FALSE(CZQSocket::isNumericIPv6("10.0.0.1"));
  // "10.1" is a shorthand that some parsers accept. The last text has a NUL inside: read as a C
  // string it would end there and look like a valid address.
  for (const auto text : {""sv, "6400"sv, "10.1"sv, "10.0.0.256"sv, "10.0.0.1:80"sv, "[::1]"sv,
                          "::1%"sv, "10.0.0.1\0x"sv}) {
    EXPECT_FALSE(CZQSocket::isValidIPAddrString(text)) << text;
  }
}

TEST(AddressText, HostsMatchExactlyPartlyOrNotAtAll) {
  const struct {
    const char *left, *right;
    bool exact, partial;
  } cases[] = {
      {"db", "DB:6400", true, false},
      {"::1", "[0:0::1]:6400", true, false},
      {"db", "DB.example.com:6400", false, true},
      {"db:1", "db", false, false},
      {"db:1", "db.example.com", false, false},
      {"db", "db2.example.com", false, false},
      {"db.example.org", "db.example.com", false, false},
      {"10", "10.0.0.1", false, false},
      {"10.0.0.1", "10.0.0.2", false, false},
      {"db:x", "db:x", false, false},
  };
  for (const auto& [left, right, exact, partial] : cases) {
    SCOPED_TRACE(std::string(left) + " and " + right);
    // Both start at the opposite of what is expected, so the call has to set them in either case.
    bool forward = !partial, backward = !partial;
    EXPECT_EQ(CZQSocket::matchhosts(left, right, 6400, &forward), exact);
    EXPECT_EQ(CZQSocket::matchhosts(right, left, 6400, &backward), exact);
    EXPECT_EQ(forward, partial);
    EXPECT_EQ(backward, partial);
  }
}

TEST(HostNames, ComeFromTheResolver) {
  test_support::FakeResolver resolver;
  resolver.Add("db", {"10.0.0.2", "fd00::2", "10.0.0.1", "10.0.0.2"}, "db.example.com");
  resolver.SetLocalHostName("db");

  ZQArray<SWCharString> addresses;
  // An empty name means the local host, here "db". The repeated address is dropped and the
  // resolver's order is kept.
  EXPECT_TRUE(CZQSocket::getipaddresses({}, addresses));
  EXPECT_THAT(addresses, ElementsAre(u"10.0.0.2", u"fd00::2", u"10.0.0.1"));
  EXPECT_TRUE(CZQSocket::getipaddresses(u"db", addresses, CZQSocket::kIPv6));
  EXPECT_THAT(addresses, ElementsAre(u"fd00::2"));
  // An address of the wrong family fails and empties the list left by the call before.
  EXPECT_FALSE(CZQSocket::getipaddresses("10.9.9.9", addresses, CZQSocket::kIPv6));
  EXPECT_THAT(addresses, IsEmpty());
  EXPECT_EQ(CZQSocket::getLastError(), 11001);
  // The numeric address was answered without asking the resolver.
  EXPECT_THAT(resolver.LookUps(), ElementsAre("db", "db"));

  SWCharString name;
  EXPECT_EQ(CZQSocket::gethostbyname(name), 0);
  EXPECT_FALSE(CZQSocket::getcanonicalname("nowhere", name));
  // The failed lookup has left the earlier answer in place.
  EXPECT_EQ(name, u"db.example.com");
  EXPECT_THAT(CZQSocket::gethostnames(), ElementsAre(u"db", u"db.example.com"));
  EXPECT_THAT(CZQSocket::gethostnames("LOCALHOST"), ElementsAre(u"LOCALHOST"));
  EXPECT_THAT(CZQSocket::gethostnames("nowhere"), IsEmpty());

  EXPECT_FALSE(CZQSocket::isLoopbackIPv4("db") || CZQSocket::isLoopbackIPv6("db"));
  EXPECT_TRUE(CZQSocket::isLoopbackIPv4("localhost") && CZQSocket::isLoopbackIPv6("localhost"));

  resolver.SetLocalHostName("unlisted");
  // The local name is listed even though it does not resolve, unlike the name "nowhere" asked for
  // above.
  EXPECT_THAT(CZQSocket::gethostnames(), ElementsAre(u"unlisted"));
}

TEST(HostNames, TheSystemAnswersByDefault) {
  SWCharString name;
  EXPECT_EQ(CZQSocket::gethostname(name), 0);
  EXPECT_TRUE(CZQSocket::isLoopbackIPv4("localhost"));
  // The NUL is part of the name, so this is not "localhost".
  EXPECT_FALSE(CZQSocket::isLoopbackIPv4("localhost\0.example.com"sv));
  EXPECT_TRUE(CZQSocket::getcanonicalname("localhost", name));
  EXPECT_TRUE(CZQSocket::getcanonicalname("127.0.0.1", name));
  // The address was turned into a name, not handed back as it was.
  EXPECT_FALSE(CZQSocket::isValidIPAddrString(name));
}

TEST(HostNames, AServiceNameGivesItsPort) {
  EXPECT_EQ(CZQSocket::getportbyname("ssh", 6400), 22);
  EXPECT_EQ(CZQSocket::getportbyname("no-such-service", 6400), 6400);
}

}  // namespace
