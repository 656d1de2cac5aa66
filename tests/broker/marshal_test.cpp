/*
 * Checks the octets of single values, sequences and unions against hexadecimal written by hand, in
 * both byte orders and in each wide-text form. Read also demands that no octet is left over, so a
 * wrong length shows even if the value is right. Entry is a small union with a record and a text
 * branch, used to check that a failed read or a change of branch leaves it whole.
 */
#include "helpers.h"

namespace {

enum Kind : CORBA_ULong { kRow, kText };

class Entry : public OBUnion<Kind> {
 public:
  void row(const Row& v) { _OB_set<Row>(kRow, v); }
  const Row& row() const { return _OB_get<Row>(kRow); }
  void text(const CORBA_WChar* v) { _OB_set<CORBA_WString_var>(kText, v); }
  const CORBA_WChar* text() const { return _OB_get<CORBA_WString_var>(kText); }
};
void OBMarshal(const Entry& v, OBOutput& out) { v._OB_marshal(out); }
// Each OBBranch ties a discriminator to the type that is read after it.
void OBUnmarshal(Entry& v, OBInput& in) {
  v._OB_unmarshal<OBBranch<kRow, Row>, OBBranch<kText, CORBA_WString_var>>(in);
}

TEST(Marshal, PadsFromTheStartOfTheMessage) {
  OBOutput out;
  OBMarshalFields(out, true, CORBA_Short{2}, "a", 1.0, u"b", u"");
  EXPECT_EQ(
      OBOctetsToAscii(out.Octets()),
      Hex("01 00 0200 02000000 6100 000000000000 000000000000f03f 04000000 fffe6200 00000000"));

  // Counting goes on from 3: the double is padded to octet 8 and ends at 16.
  CORBA_ULong count = 3;
  OBMarshalCount(1.0, count);
  EXPECT_EQ(count, 16u);
}

TEST(Marshal, WideTextHasAByteOrderOfItsOwn) {
  // Without a mark the text is big-endian, even in a little-endian message.
  for (const char* hex :
       {"06000000 fffe 3dd8 00de", "06000000 feff d83d de00", "04000000 d83d de00"}) {
    EXPECT_EQ(Read<CORBA_WString_var>(hex).view(), u"\U0001F600") << hex;
  }
  EXPECT_EQ(Read<CORBA_WString_var>("00000004 fffe 4100", true).view(), u"A");
  // A U+FEFF that belongs to the text survives, because the mark is written in addition to it.
  EXPECT_EQ(Read<CORBA_WString_var>(Written(u"\uFEFFx")).view(), u"\uFEFFx");
  EXPECT_EQ(Read<CORBA_WString_var>("02000000 fffe").view(), u"");
}

TEST(Marshal, WideTextOfGiop11CountsUnitsWithTheTerminator) {
  constexpr auto kUnits = OBWideForm::kUnits;
  // The count is 4: one unit for A, two for the surrogate pair and one for the terminator.
  EXPECT_EQ(Written(u"A\U0001F600", kUnits), Hex("04000000 4100 3dd8 00de 0000"));
  EXPECT_EQ(Written(u"", kUnits), Hex("01000000 0000"));

  // No unit is a byte-order mark: the message's order holds.
  const std::pair<const char*, bool> texts[] = {{"04000000 4100 3dd8 00de 0000", false},
                                                {"00000004 0041 d83d de00 0000", true},
                                                {"02000000 fffe 0000", false},
                                                {"01000000 0000", false}};
  const std::u16string_view expected[] = {u"A\U0001F600", u"A\U0001F600", u"\uFEFF", u""};
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    EXPECT_EQ(Read<CORBA_WString_var>(texts[i].first, texts[i].second, kUnits).view(), expected[i])
        << texts[i].first;
  }

  // A count that the octets left cannot hold fails before any room is taken for it.
  for (const char* hex :
       {"00000000", "02000000 4100 4100", "02000000 4100", "ffffffff 0000", "00000080 4100 0000"}) {
    // A count of zero lacks the terminator that must be there. The last count is 0x80000000, whose
    // double is zero in 32 bits and would seem to fit.
    EXPECT_THROW(Read<CORBA_WString_var>(hex, false, kUnits), CORBA_MARSHAL) << hex;
  }

  EXPECT_THROW(Written(u"", OBWideForm::kNone), CORBA_MARSHAL);
  EXPECT_THROW(Read<CORBA_WString_var>("01000000 0000", false, OBWideForm::kNone), CORBA_MARSHAL);
  EXPECT_EQ(Written(Read<CORBA_WString_var>("01000000 0000", false, kUnits)), "00000000");
}

TEST(Marshal, ReadsNumbersInEitherOrder) {
  EXPECT_EQ(Read<OBFixSeq<CORBA_Long>>("00000002 00000001 fffffffe", true)[1], -2);
  EXPECT_EQ(Read<OBFixSeq<CORBA_Double>>("00000001 00000000 3ff0000000000000", true)[0], 1.0);
  // Any octet other than zero reads as true.
  EXPECT_TRUE(Read<bool>("7f"));
}

TEST(Marshal, RefusesWhatCannotBeWhole) {
  // Narrow text needs a count of at least one and a zero as its last octet.
  for (const char* hex : {"", "0100", "00000000", "02000000 6162", "ffffffff 6100"}) {
    EXPECT_THROW(Read<CORBA_String_var>(hex), CORBA_MARSHAL) << hex;
  }
  // Wide text here counts octets, so an odd count such as 3 cannot be whole.
  for (const char* hex : {"03000000 fffe61", "04000000 fffe", "feffffff fffe"}) {
    EXPECT_THROW(Read<CORBA_WString_var>(hex), CORBA_MARSHAL) << hex;
  }
  // The count is 0x40000001. Four times that is 4 in 32 bits, just what is left in the input, so
  // the check must not multiply in that width.
  EXPECT_THROW(Read<OBFixSeq<CORBA_Long>>("01000040 00000000"), CORBA_MARSHAL);
  EXPECT_THROW(Read<Rows>("ffffffff"), CORBA_MARSHAL);
  EXPECT_THROW(Written(Row()), CORBA_BAD_PARAM);
}

TEST(Sequence, OwnsItsElements) {
  OBWStrSeq texts;
  // append takes over the allocated string, while insert copies its literal and puts it first.
  texts.append(CORBA_wstring_dup(u"adopted"));
  texts.insert(u"copied");
  const OBWStrSeq copy = texts;
  texts.length(1);
  // The second element returns as an empty string, not as the one cut off, and the copy made
  // earlier still has both.
  texts.length(2);

  EXPECT_EQ(Written(texts), Written(OBWStrSeq{u"copied", u""}));
  EXPECT_EQ(copy[1].view(), u"adopted");
  EXPECT_THROW(copy[2], CORBA_BAD_PARAM);
}

TEST(Union, HoldsOneBranch) {
  Entry entry;
  EXPECT_THROW(Written(entry), CORBA_BAD_PARAM);
  EXPECT_THROW(entry.row(), CORBA_BAD_PARAM);

  entry.row({u"own", {}});
  // The argument lies in the branch that is being replaced, so it must be copied before that
  // branch is destroyed.
  entry.text(entry.row().name);
  EXPECT_EQ(std::u16string(Entry(entry).text()), u"own");
  EXPECT_THROW(entry.row(), CORBA_BAD_PARAM);
  // The discriminator cannot be set to a branch that is not held.
  EXPECT_THROW(entry._d(kRow), CORBA_BAD_PARAM);

  // The record breaks off after its name, before the any.
  const OBFixSeq<CORBA_Octet> truncated = Octets("00000000 04000000 fffe6100");
  OBInput in(truncated);
  EXPECT_THROW(OBUnmarshal(entry, in), CORBA_MARSHAL);
  // A failed read leaves the former branch in place.
  EXPECT_EQ(std::u16string(entry.text()), u"own");

  // A discriminator without a branch is kept and written back alone.
  EXPECT_EQ(Written(Read<Entry>("09000000")), "09000000");
}

}  // namespace
