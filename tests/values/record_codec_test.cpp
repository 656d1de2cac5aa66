/*
 * Pins down the text form of a cell, a record made of "&", a key, an optional "=value" and a
 * suffix with flags and kind. RecordOf builds a cell for the chosen URL version and encodes it;
 * IdOf and FlagsOf decode the key and the suffix, so both directions meet the same expected
 * strings.
 */
#include <gmock/gmock.h>

#include "support/captured_log.h"
#include "veklibhelper/typeholder.h"
#include "veklibhelper/values/property_name_map.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;

SAsciiString RecordOf(auto value, int id, int flags = 0,
                      TypeHolder::UrlVersion version = TypeHolder::eUrlVersion3) {
  const TypeHolder::Ptr cell = TypeHolder::CreateTypeHolder(value, version);
  cell->setFlag(flags);
  SAsciiString record;
  cell->EncodeAndAppendToString(record, id);
  return record;
}

int IdOf(std::string_view key, TypeHolder::UrlVersion version = TypeHolder::eUrlVersion3) {
  return TypeHolder::DecodePropertyId(key.begin(), key.end(), version);
}

std::uint32_t FlagsOf(std::string_view digits) {
  return TypeHolder::Base64ToInt32u(digits.begin(), digits.end());
}

TEST(RecordCodec, V3LeavesOutZeroFalseAndEmptyButNoReal) {
  EXPECT_EQ(RecordOf(-5, 2), "&2=-5,03");
  EXPECT_EQ(RecordOf(0, 2), "&2,03");
  // The key 64 is "10" in base 64. The version delta 0x180 is left out of the suffix; only
  // 0x20000000 and the kind remain.
  EXPECT_EQ(RecordOf(42, 64, 0x20000180), "&10=42,83");
  EXPECT_EQ(RecordOf(true, 100, 0x80000000), "&1Y=1,U8");
  EXPECT_EQ(RecordOf(false, 100), "&1Y,08");
  EXPECT_EQ(RecordOf(u"", 5), "&5,0P");
  EXPECT_EQ(RecordOf(u"a&{$", 5), "&5=a%26%7B%24,0P");
  EXPECT_EQ(RecordOf(0.0, 5), "&5=0,07");
  // The float is widened to double and written with 15 significant digits, which exposes its
  // rounding error.
  EXPECT_EQ(RecordOf(0.1f, 5), "&5=0.100000001490116,06");
  EXPECT_EQ(RecordOf(INT64_MIN, 5), "&5=-9223372036854775808,0L");
}

TEST(RecordCodec, OlderCellsWriteNamesAndEveryValue) {
  EXPECT_EQ(RecordOf(0, 2, 0, TypeHolder::eUrlVersion2), "&ZQ_ID=0,03");
  EXPECT_EQ(RecordOf(u"", 338, 0, TypeHolder::eUrlVersion2), "&2%2EFullName=,0P");
  EXPECT_EQ(RecordOf(1.23456789, 2, 0, TypeHolder::eUrlVersion2), "&ZQ_ID=1.23456789,07");
  EXPECT_EQ(RecordOf(1.23456789, 2, 0, TypeHolder::eUrlVersion1), "&ZQ_ID=1.23457,07");
  EXPECT_EQ(RecordOf(1.23456789, 2, 0, TypeHolder::eUrlVersionNone), "&ZQ_ID=1.23457,07");
  EXPECT_EQ(IdOf("2%2EFullName", TypeHolder::eUrlVersion2), 338);

  const auto cell = MakeRef<LongHolder>();
  cell->setFlag(0x80001180);
  SWCharString suffix;
  cell->AppendStringFlagKind(suffix);
  // -2147479552 is 0x80001000 as a signed number: the delta 0x180 is dropped, but bit 12 stays.
  EXPECT_EQ(suffix, u",-2147479552,3");
}

TEST(RecordCodec, KeysGoBothWays) {
  const std::pair<int, std::string> cases[] = {
      {0, ""},
      {64, "10"},
      {3968, "y0"},
      {4095, "zz"},
      {4096, "100"},
      {0x1000000, "."},
      {0x1000005, ".5"},
      {0x2000000, "02"},
      {0x2000003, "023"},
      {0xA000001, "0?1"},
      {0xFFFFFFF, "0Dzzzz"},
      {PropertyNameMap::Shared().IdOf(u"a b"), "_a%20b"},
  };
  for (const auto& [id, key] : cases) {
    // The top three bits must not affect the key. Plain ids have no leading zero, so "0" can
    // introduce a family digit, as in "023" for family 2, index 3; family 1 uses "." and dynamic
    // ids "_" with the escaped name.
    EXPECT_EQ(RecordOf(0, id | 0xE0000000), "&" + key + ",03");
    EXPECT_EQ(IdOf(key), id);
  }
}

TEST(RecordCodec, NoDigitsNameADynamicProperty) {
  // In "0E1" the family digit is 16, one past the last family. Malformed keys may give some id,
  // but it must stay below the dynamic range.
  for (const char* key : {"0E1", "zzzzzzzzzzzz", ".zzzzz", "0", "!", "\xFF\xFF"}) {
    EXPECT_THAT(IdOf(key), testing::AllOf(testing::Ge(0), testing::Lt(kDynamicIdBase))) << key;
  }
}

TEST(RecordCodec, AnIdWithoutANameGetsAnEmptyKey) {
  const CapturedLog log;
  EXPECT_EQ(RecordOf(0, 0x1FFFFFFF), "&_,03");
  EXPECT_TRUE(log.Asserted("CWireObject::LookupProperty(id,name)"));
}

TEST(RecordCodec, FlagsGoBothWays) {
  const std::pair<std::uint32_t, std::string> cases[] = {
      {0x800003F, "2z"},  {0x80000008, "U8"}, {0x800003, "083"},
      {0x140003, "01E3"}, {0x4003, "0013"},   {0x20000183, "80063"},
  };
  for (const auto& [word, digits] : cases) {
    SAsciiString text;
    // Digits start at bits 26, 20, 14 and 6, and the last holds the low six bits. Bits 12 and 13
    // have no digit, so the added 0x3000 disappears. Zero digits just before the last are omitted:
    // 0x800003 gives "083".
    TypeHolder::Int32uToBase64(text, word | 0x3000);
    EXPECT_EQ(text, "," + digits);
    EXPECT_EQ(FlagsOf(digits), word);
  }
  EXPECT_EQ(FlagsOf(""), 0u);
  // A lone digit is read as the top one: 8 << 26 is 0x20000000.
  EXPECT_EQ(FlagsOf("8"), 0x20000000u);
  // With surplus digits, the final one still supplies the low bits.
  EXPECT_EQ(FlagsOf("8000000000003"), 0x20000003u);
}

}  // namespace
}  // namespace Veklibhelper500
