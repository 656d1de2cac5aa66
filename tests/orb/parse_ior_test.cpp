/*
 * Checks the readers of references and of two small text formats. The references are built from
 * the inside out: Encapsulate writes fields, Body makes a profile of them, and Reference wraps the
 * profiles into "IOR:" and hexadecimal digits. This lets the tests leave out, cut or repeat any
 * part before ParseIOR sees it. VerifyGLTConnection is given a table of such references, while the
 * property format is tested on plain texts.
 */
#include "fixture.h"
#include "platform/base/string_helper.h"
#include "platform/broker/iiop.h"

namespace {

using testing::ElementsAre;
using Address = CZQSocket::Address;
using Bytes = OBFixSeq<CORBA_Octet>;
using Tagged = OBVarSeq<IOP_TaggedProfile>;  // Components have the same form.

constexpr CORBA_UShort kPort = 6400;

// The type of each argument sets its width in the output, hence the CORBA_UShort casts on ports
// and families.
Bytes Encapsulate(const auto&... fields) {
  OBOutput out;
  OBMarshalFields(out, true, fields...);
  return Bytes(out.Octets());
}

// The family goes behind the components and may be left out, which gives a profile without one.
Bytes Body(const char* host, CORBA_UShort port, const Tagged& components, auto... family) {
  return Encapsulate(CORBA_Octet{1}, CORBA_Octet{2}, host, port, Bytes{7}, components, family...);
}

std::string Reference(const Tagged& profiles) {
  return "IOR:" + OBOctetsToAscii(Encapsulate("IDL:Store:1.0", profiles));
}

TEST(ParseIOR, GivesEveryAddressInOrderWithItsFamily) {
  const Tagged alternates = {{3, Encapsulate("b", CORBA_UShort{2}, CORBA_UShort{2})},
                             {1, Bytes{}},
                             {3, Encapsulate("c", CORBA_UShort{3})}};
  // Profiles and components of tag 1 are passed over. Alternates follow their own profile's
  // address, so "b" and "c" come between "a" and "d". Family 10 is dropped while 2 and 23 are
  // kept. The port 0105 of the last profile is 261 when read as big-endian.
  const std::string reference = Reference({
      {FSSLIOP_TAG_FREESSL_IOP, Body("a", 1, alternates, CORBA_UShort{23})},
      {1, Bytes{}},
      {IOP_TAG_INTERNET_IOP, Body("d", 4, {}, CORBA_UShort{10})},
      // Big-endian, and of the version that has no components.
      {IOP_TAG_INTERNET_IOP, Octets("00010000 00000002 6500 0105 00000000 0017")},
  });

  // Results are appended, so the entry from before stays in front, and a null reference adds
  // nothing.
  Addresses addresses{{"earlier"}};
  ParseIOR(nullptr, addresses);
  ParseIOR(reference.c_str(), addresses);
  EXPECT_THAT(addresses, ElementsAre(Address{"earlier"}, Address{"a", 1, 23}, Address{"b", 2, 2},
                                     Address{"c", 3}, Address{"d", 4}, Address{"e", 261, 23}));
}

TEST(ParseIOR, RefusesWhatIsMalformedAndKeepsWhatCameBefore) {
  const Bytes body = Body("a", 1, {{3, Encapsulate("b", kPort)}});
  const std::string reference = Reference({{0, body}});
  EXPECT_THROW(AddressesIn("ior:" + reference.substr(4)), CORBA_INV_OBJREF);
  EXPECT_THROW(AddressesIn(reference + "zz"), CORBA_MARSHAL);
  // Starts with the bare prefix of four characters and tries every shorter form of the reference.
  for (std::size_t size = 4; size < reference.size(); ++size) {
    EXPECT_THROW(AddressesIn(reference.substr(0, size)), CORBA_MARSHAL) << size;
  }

  for (std::size_t size = 0; size < body.length(); ++size) {
    const std::string cut = Reference({{0, body}, {0, Bytes(std::span(body).first(size))}});
    Addresses addresses;
    EXPECT_THROW(ParseIOR(cut.c_str(), addresses), CORBA_MARSHAL) << size;
    // The two addresses are "a" and "b" of the sound first profile. The cut one adds none, even
    // where its host and port are still whole.
    EXPECT_EQ(addresses.size(), 2u);
  }
}

TEST(VerifyGLTConnection, MatchesANameAKeyOrAnAddressOfASimilarKey) {
  // A key without a port stands for port 6400, so "WEB:6400" matches "web" and "web:1" does not.
  // "db.example:7000" matches because "db:7000" is similar and its reference lists db.example; the
  // reference's own port, 6400, is not compared. "other" is in that reference too, but no key
  // resembles it.
  const ZQMap<SWCharStringCI, SAnsiString> known = {
      {u"bad", "not a reference"},
      {u"db:7000", Reference({{0, Body("other", 1, {{3, Encapsulate("db.example", kPort)}})}})},
      {u"web", ""},
  };
  const std::pair<const char16_t*, bool> kCases[] = {
      {u"@Srv", true},          {u"@web", false},        {u"WEB:6400", true},
      {u"web:1", false},        {u"web.example", false}, {u"db.example:7000", true},
      {u"db.else:7000", false}, {u"other:7000", false},  {u"bad.example", false},
  };
  CapturedLog log;
  for (const auto& [target, matches] : kCases) {
    EXPECT_EQ(VerifyGLTConnection(target, u"@srv", known), matches)
        << ToSAnsiString(target).c_str();
  }
  // The table's nine targets leave one trace between them, so an ordinary mismatch is silent.
  EXPECT_EQ(log.Traces().size(), 1u);
  EXPECT_FALSE(VerifyGLTConnection(u"@Srv", u"Srv", known));
  // A port that is no number is asserted and gives no match.
  EXPECT_FALSE(VerifyGLTConnection(u"web:x", u"", known));
  EXPECT_TRUE(log.Asserted("rc"));
}

TEST(PropFormat, SplitsTextFromReferences) {
  const struct {
    const char16_t* text;
    const char16_t* pieces;
    const char16_t* name;
  } kCases[] = {
      {u"", u"", u""},        {u"a%b%c", u"a|%b%|c", u""},     {u"100%%", u"100|%", u""},
      {u"%%", u"%", u""},     {u"abc%def", u"abc|%def%", u""}, {u"%x%", u"%x%", u"x"},
      {u"%%%", u"%|%", u"%"},
  };
  for (const auto& expected : kCases) {
    // Old contents must be replaced, even by an empty result.
    ZQArray<SWCharString> pieces{u"old"};
    const int count = ParsePropFormatStr(expected.text, pieces);
    EXPECT_EQ(count, std::ssize(pieces));
    // A doubled percent sign is a literal one, so "100%%" gives "100" and "%". A reference that is
    // not closed gets its closing sign, as in "%def%".
    EXPECT_EQ(JoinStrings(pieces, u"|"), expected.pieces);

    SWCharString name = u"old";
    // True only where a single reference is the whole text, as in "%x%"; otherwise the name is
    // emptied.
    EXPECT_EQ(IsPropFormat(expected.text, name), *expected.name != 0);
    EXPECT_EQ(name, expected.name);
  }
}

}  // namespace
