/*
 * Checks CORBA_Any and CORBA_TypeCode through their octets: type codes are built by hand as
 * hexadecimal text, read with Read and written back with Written for comparison. Word, Text, Type,
 * Named and SequenceOf nest into one another, and the lengths and indirections come out right only
 * because each piece fills whole groups of four octets. The tests cover typed insertion and
 * extraction, sharing between threads, passing on values known only by their type code, comparing
 * types, and refusing oversized, endless or damaged input.
 */
#include <random>
#include <thread>

#include "helpers.h"

namespace {

// Little-endian type codes, in hexadecimal. Every piece is a multiple of four octets.
std::string Word(CORBA_Long value) { return Written(value); }

// The added zeros are the padding that a following Word needs. Text("n") starts as a count of 2
// and two octets, 12 digits, and (12 + 7) / 8 * 8 makes that 16.
std::string Text(const char* text) {
  std::string hex = Written(text);
  hex.resize((hex.size() + 7) / 8 * 8, '0');
  return hex;
}

// The length counts octets, of which parameters has one for every two digits, and the 4 covers the
// byte-order word after it. SequenceOf(Word(3)) has 8 octets of parameters, so its length is 12.
std::string Type(CORBA_TCKind kind, const std::string& parameters) {
  return Word(kind) + Word(static_cast<CORBA_Long>(4 + parameters.size() / 2)) + Word(1) +
         parameters;
}

std::string Named(CORBA_TCKind kind, const char* id, const std::string& rest) {
  return Type(kind, Text(id) + Text("n") + rest);
}

// The closing zero is the bound and means that there is none.
std::string SequenceOf(const std::string& element) {
  return Type(CORBA_tk_sequence, element + Word(0));
}

std::string RowType(const char* id, const char* firstName = "name") {
  return Named(CORBA_tk_struct, id,
               Word(2) + Text(firstName) + Word(CORBA_tk_wstring) + Word(0) + Text("value") +
                   Word(CORBA_tk_any));
}

// struct { sequence<itself> k; }: the indirection lies 52 octets after the kind.
const std::string kTreeType =
    Named(CORBA_tk_struct, "T", Word(1) + Text("k") + SequenceOf(Word(-1) + Word(-56)));

std::string Repeated(const std::string& piece, int times) {
  std::string all;
  while (times-- > 0) all += piece;
  return all;
}

// Runs the same checks on an any just filled and on one read from its octets. Extracting the wrong
// type must fail and leave the variable as it was.
template <class T, class Other>
void ExpectKeptAs(CORBA_TCKind kind, T value, Other other) {
  CORBA_Any any;
  any <<= value;
  for (const CORBA_Any& each : {any, Read<CORBA_Any>(Written(any))}) {
    EXPECT_EQ(CORBA_TypeCode_var(each.type())->kind(), kind);
    T back{};
    Other untouched = other;
    EXPECT_TRUE(each >>= back);
    EXPECT_FALSE(each >>= untouched);
    // The written forms are compared because T may be a pointer to text, and equal texts can lie
    // at different addresses.
    EXPECT_EQ(Written(back), Written(value));
    EXPECT_EQ(untouched, other);
  }
}

// The two numeric types in each call take equally many octets, so only the type code can tell them
// apart.
TEST(Any, GivesBackOnlyTheTypeThatItHolds) {
  ExpectKeptAs(CORBA_tk_short, CORBA_Short{-2}, CORBA_UShort{9});
  ExpectKeptAs(CORBA_tk_ulong, CORBA_ULong{0xFFFFFFFF}, CORBA_Long{9});
  ExpectKeptAs(CORBA_tk_longlong, CORBA_LongLong{-1} << 40, 9.0);
  ExpectKeptAs(CORBA_tk_float, 1.5F, CORBA_Long{9});
  ExpectKeptAs(CORBA_tk_boolean, true, CORBA_Octet{9});
  ExpectKeptAs(CORBA_tk_wstring, u"wide", "narrow");
  ExpectKeptAs(CORBA_tk_string, "narrow", u"wide");
  ExpectKeptAs(CORBA_tk_objref, CORBA_Object::_nil(), false);
  EXPECT_EQ(Written(CORBA_Any()), "00000000");
}

TEST(Any, MayBeGivenItsOwnContent) {
  CORBA_Any any;
  const CORBA_WChar* text = nullptr;
  const CORBA_Any* inner = nullptr;
  any <<= u"own";
  ASSERT_TRUE(any >>= text);
  // text points at what the any holds, so the insertion has to copy it before the old value is
  // freed.
  any <<= text;
  // The any now holds a copy of its former self, which is why two extractions are needed to reach
  // the text.
  any <<= any;
  ASSERT_TRUE((any >>= inner) && (*inner >>= text));
  EXPECT_EQ(std::u16string(text), u"own");
}

TEST(Any, DecodesOnceForAllThreads) {
  const auto type = Read<CORBA_TypeCode_var>(RowType("Row"));
  // The any's own type names the first member differently. Extraction still works because the two
  // types are equivalent.
  const auto any =
      Read<CORBA_Any>(RowType("Row", "renamed") + "04000000 fffe6100 03000000 05000000");
  const Row* first = nullptr;
  const Row* second = nullptr;
  std::thread other([&] { OBExtract(any, type, first); });
  OBExtract(any, type, second);
  other.join();

  ASSERT_NE(first, nullptr);
  // Equal pointers mean that both threads were given the one decoded value and neither got a copy
  // of its own.
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->name.view(), u"a");
  EXPECT_FALSE(OBExtract(any, Read<CORBA_TypeCode_var>(RowType("Other")), first));
}

TEST(Any, PassesOnTypesThatItDoesNotKnow) {
  // A big-endian sequence<double> moves to an offset that needs other padding.
  const std::string doubles = "0000000c 00000000 00000007 00000000";
  const Row row{u"a", Read<CORBA_Any>("00000013" + doubles + "00000001 3ff0000000000000", true)};
  // The type's parameters stay big-endian, as in 00000007, while the count and the number turn
  // little-endian. The count now ends at octet 36, so four octets of padding bring the double to
  // 40; in the input it began at 24 and needed none.
  EXPECT_EQ(Written(Rows{row}), Hex("01000000 04000000 fffe6100 13000000 0c000000 00000000 00000007"
                                    "00000000 01000000 00000000 000000000000f03f"));

  // The 1 after the discriminator's type is the index of the default branch. A discriminator of 5
  // selects the short, and 6 matches no label, so an octet follows.
  const std::string withDefault =
      Named(CORBA_tk_union, "U",
            Word(CORBA_tk_long) + Word(1) + Word(2) + Word(5) + Text("a") + Word(CORBA_tk_short) +
                Word(0) + Text("b") + Word(CORBA_tk_octet));
  // The tree value reads as two children, the first with none and the second with one, which has
  // none itself.
  for (const std::string& hex :
       {withDefault + "05000000 0100", withDefault + "06000000 01",
        kTreeType + "02000000 00000000 01000000 00000000",
        Type(CORBA_tk_array, Word(CORBA_tk_short) + Word(2)) + "0100 0200",
        Named(CORBA_tk_except, "E", Word(0)) + "02000000 4500",
        std::string("1c000000 0300 0100 123c"), std::string("1a000000 02 0041"),
        std::string("0b000000 0c000000 12000000 09000000")}) {
    EXPECT_EQ(Written(Read<CORBA_Any>(hex)), Hex(hex));
  }
}

TEST(Any, ChangesTheFormOfWideTextBetweenProtocolVersions) {
  // A wide character, and a wide string, as GIOP 1.2 and GIOP 1.1 carry them.
  const std::pair<std::string, std::string> forms[] = {
      {"1a000000 02 d83d", "1a000000 3dd8"},
      {"1b000000 00000000 08000000 fffe 4100 3dd8 00de",
       "1b000000 00000000 04000000 4100 3dd8 00de 0000"},
  };
  for (const auto& [octets, units] : forms) {
    EXPECT_EQ(Written(Read<CORBA_Any>(octets), OBWideForm::kUnits), Hex(units)) << octets;
    EXPECT_EQ(Written(Read<CORBA_Any>(units, false, OBWideForm::kUnits)), Hex(octets)) << units;
  }
  EXPECT_EQ(Written(Read<CORBA_Any>("0000001a d83d", true, OBWideForm::kUnits)),
            Hex("1a000000 02 d83d"));
  // A byte-order mark before the character sets its order, so both inputs give the same unit.
  for (const char* character : {"1a000000 04 feff d83d", "1a000000 04 fffe 3dd8"}) {
    EXPECT_EQ(Written(Read<CORBA_Any>(character), OBWideForm::kUnits), Hex("1a000000 3dd8"));
  }
  // One octet is not a whole unit, and four octets without a mark would be two characters.
  for (const char* bad : {"1a000000 01 41", "1a000000 04 0041 0042"}) {
    EXPECT_THROW(Written(Read<CORBA_Any>(bad), OBWideForm::kUnits), CORBA_MARSHAL) << bad;
  }
  // The previous tests read this same any, so it is the writing that fails when the protocol has
  // no form for wide text.
  EXPECT_THROW(Written(Read<CORBA_Any>("1a000000 02 0041"), OBWideForm::kNone), CORBA_MARSHAL);
}

TEST(TypeCode, EquivalenceLooksThroughTypedefsAndNames) {
  struct Case {
    std::string left, right;
    bool equal, equivalent;
  };
  // An id that is present must match, but a matching id is not enough: the two types called T
  // differ in their members. With an empty id the structure decides.
  const Case cases[] = {
      {RowType("Row"), RowType("Row"), true, true},
      {RowType("Row"), RowType("Row", "renamed"), false, true},
      {RowType("Row"), RowType(""), false, true},
      {RowType("Row"), RowType("Other"), false, false},
      {RowType("T"), kTreeType, false, false},
      {SequenceOf(kTreeType), SequenceOf(Named(CORBA_tk_alias, "A", kTreeType)), false, true},
      {SequenceOf(Word(CORBA_tk_long)), SequenceOf(Word(CORBA_tk_ulong)), false, false},
      {"1b000000 00000000", "1b000000 05000000", false, false},
  };
  for (const Case& each : cases) {
    const auto left = Read<CORBA_TypeCode_var>(each.left);
    const auto right = Read<CORBA_TypeCode_var>(each.right);
    EXPECT_EQ(left->equal(right), each.equal) << each.right;
    // Here the right side is asked, so the alias and the empty id are in the type that does the
    // comparing.
    EXPECT_EQ(right->equivalent(left), each.equivalent) << each.right;
  }
  EXPECT_STREQ(CORBA__tc_Object->id(), CORBA_Object::_OB_id);
}

TEST(Any, RefusesWhatWouldExhaustStackMemoryOrTime) {
  std::string deepType = Word(CORBA_tk_long);
  for (int i = 0; i < 1000; ++i) deepType = SequenceOf(deepType);

  // An indirection counts back from its own offset word. In the typedef that word lies at octet
  // 32, so -32 leads to the typedef's own start; in the sequence it lies at 16, so -400 leads to
  // before the first octet. Nulls and empty records take no octets, so a huge array of them cannot
  // be refused for want of input.
  const std::pair<const char*, std::string> cases[] = {
      {"anys in anys", Repeated("0b000000", 200000) + "00000000"},
      {"a deep type", deepType + "00000000"},
      {"a deep value", kTreeType + Repeated("01000000", 200000) + "00000000"},
      {"a typedef of itself", Named(CORBA_tk_alias, "A", Word(-1) + Word(-32))},
      {"an indirection to nowhere", SequenceOf(Word(-1) + Word(-400)) + "00000000"},
      {"many members", Named(CORBA_tk_struct, "S", Word(0x7FFFFFFF))},
      {"many elements", SequenceOf(Word(CORBA_tk_any)) + "ffffffff"},
      {"a long array", Type(CORBA_tk_array, Word(CORBA_tk_double) + Word(-1))},
      {"an array of nothing", Type(CORBA_tk_array, Word(CORBA_tk_null) + Word(-1))},
      {"an array of empty records",
       Type(CORBA_tk_array, Named(CORBA_tk_struct, "S", Word(0)) + Word(-1))},
      {"an unknown kind", "63000000"},
  };
  for (const auto& [what, hex] : cases) EXPECT_THROW(Read<CORBA_Any>(hex), CORBA_MARSHAL) << what;
}

TEST(Any, WhateverIsAcceptedCanBeWrittenAndReadAgain) {
  const OBFixSeq<CORBA_Octet> sound =
      Octets(SequenceOf(RowType("Row")) + "01000000 00000000" + kTreeType + "01000000 00000000");
  // The fixed seed makes each run damage the same octets.
  std::mt19937 random(1);
  int accepted = 0;
  for (int round = 0; round < 20000; ++round) {
    OBFixSeq<CORBA_Octet> damaged = sound;
    // Values below 30 keep many of the damaged kinds and counts plausible, so the damage gets past
    // the first checks.
    for (int i = 0; i < 2; ++i) damaged[random() % damaged.length()] = random() % 30;
    CORBA_Any any;
    // Only CORBA_MARSHAL counts as a refusal; another exception fails the test.
    try {
      OBInput in(damaged);
      OBUnmarshal(any, in);
    } catch (const CORBA_MARSHAL&) {
      continue;
    }
    ++accepted;
    // The comparison is with the any's own written form, since the damaged input may have octets
    // left over that were not read.
    ASSERT_EQ(Written(Read<CORBA_Any>(Written(any))), Written(any));
  }
  // Without this the test would pass even if every input were refused.
  EXPECT_GT(accepted, 100);
}

}  // namespace
