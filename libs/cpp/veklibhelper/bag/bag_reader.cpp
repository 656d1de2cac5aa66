// Reads bag text, which may come from a peer: every scan is bounded, and so is the nesting.

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <typeinfo>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/base/number_text.h"
#include "platform/base/trace.h"
#include "platform/base/url_codec.h"
#include "veklibhelper/bag/nested_v1_text.h"
#include "veklibhelper/bag/nesting.h"
#include "veklibhelper/bag/record_cell.h"
#include "veklibhelper/bag/text_format.h"
#include "veklibhelper/values/record_codec.h"
#include "veklibhelper/wireob.h"
#include "veklibhelper/wireob_holder.h"

namespace Veklibhelper500 {

using namespace Nimbra500;

namespace {

constexpr char kTraceSource[] = "wireob";

// V1 text may give a nested bag the kind -1.
constexpr CORBA_TCKind kOldBagKind = static_cast<CORBA_TCKind>(-1);

// What follows a field when there is no separator.
constexpr int kEndOfText = -1;

// The numbers by which an assertion says where V2 or V3 text broke off.
enum ReaderState { kInKey = 0, kInValue = 1, kInBraces = 5 };

bool RefuseSeparator() { return VEK_ASSERT(false, "Error: Wrong number of parameters in URL "); }
bool RefuseTooDeep() { return VEK_ASSERT(false, "Error: %1 in URL ", kTooDeepMessage); }
bool RefuseLastRecord() { return VEK_ASSERT(false, "Out of memory or unknown type to create!"); }

bool ReportEarlyEnd(ReaderState state) {
  VEK_ASSERT(false, ReportedAs("state == foundValue"), "%1:", state);
  return RefuseSeparator();
}

bool ReportEarlyV1End() {
  VEK_ASSERT(false, ReportedAs("state == foundFlag"));
  return RefuseSeparator();
}

using Separators = std::array<bool, 256>;

// A null counts as one, so that a scan stops at a string's terminator without testing for the end.
constexpr Separators MakeSeparators(std::string_view characters) {
  Separators separators{true};
  for (const unsigned char c : characters) separators[c] = true;
  return separators;
}

constexpr Separators kSeparators = MakeSeparators("&=,{}");
constexpr Separators kV1Separators = MakeSeparators("&=,");

using Block = char __attribute__((vector_size(16)));

Block LoadBlock(const char* at) {
  Block block;
  std::memcpy(&block, at, sizeof block);
  return block;
}

// Bit i tells whether byte i of `matches`, which is all ones or all zeros, is a match. A round trip
// of the block through memory would stall the load of its upper half.
unsigned MatchBits(Block matches) {
#ifdef __SSE2__
  return static_cast<unsigned>(_mm_movemask_epi8(reinterpret_cast<__m128i>(matches)));
#else
  using Halves = std::uint64_t __attribute__((vector_size(16)));
  const Halves halves = reinterpret_cast<Halves>(matches);
  // The product gathers the top bit of each byte in the top byte.
  const auto gather = [](std::uint64_t half) {
    return static_cast<unsigned>(((half & 0x8080808080808080) * 0x0002040810204081) >> 56);
  };
  return gather(halves[0]) | gather(halves[1]) << 8;
#endif
}

// Counts the matches of blocks in a byte for each of their sixteen places, for at most 255 blocks.
class MatchCounter {
 public:
  using Counts = unsigned char __attribute__((vector_size(16)));

  static constexpr int kMostBlocks = 255;

  // Counts the bytes of `matches`, each all ones or all zeros, that are a match.
  void Add(Block matches) { m_counts -= reinterpret_cast<Counts>(matches); }

  // The matches counted since the last call.
  std::size_t Take() {
    std::size_t total = 0;
    for (int i = 0; i < 16; ++i) total += m_counts[i];
    m_counts = Counts{};
    return total;
  }

 private:
  Counts m_counts{};
};

// Moves towards the next V2 or V3 separator sixteen characters at a time, and never past it. Values
// are most of a text, and this is most of the time that it takes to cut them out.
const char* SkipPlainBlocks(const char* next, const char* end) {
  for (; static_cast<std::size_t>(end - next) >= sizeof(Block); next += sizeof(Block)) {
    const Block c = LoadBlock(next);
    const unsigned stops =
        MatchBits((c == '&') | (c == '=') | (c == ',') | (c == '{') | (c == '}'));
    if (stops) return next + std::countr_zero(stops);
  }
  return next;
}

struct TextShape {
  std::size_t records = 0;
  std::size_t plainSize = 0;  // outside braces
};

// How many records `text` holds outside braces, as the "&" that begin them tell: at most one more,
// for a trailing "&". Most texts have no braces, and are counted sixteen characters at a time.
TextShape ShapeOf(NarrowText text) {
  TextShape shape;
  const char* next = text.begin();
  MatchCounter ands;
  int counted = 0;
  for (; static_cast<std::size_t>(text.end() - next) >= sizeof(Block); next += sizeof(Block)) {
    const Block c = LoadBlock(next);
    if (MatchBits(c == '{')) break;
    ands.Add(c == '&');
    if (++counted == MatchCounter::kMostBlocks) {
      shape.records += ands.Take();
      counted = 0;
    }
  }
  shape.records += ands.Take();
  shape.plainSize = next - text.begin();
  int depth = 0;
  for (; next != text.end(); ++next) {
    depth += (*next == '{') - (*next == '}');
    shape.records += depth == 0 && *next == '&';
    shape.plainSize += depth == 0;
  }
  return shape;
}

// Cuts a text at its separators, in place.
class FieldCursor {
 public:
  FieldCursor(const SAsciiString& text, std::size_t skipped, const Separators& separators)
      : m_next(text.begin() + std::min(skipped, text.size())),
        m_end(text.end()),
        m_separators(separators) {}

  bool IsAtEnd() const { return m_next == m_end; }

  // Takes the text up to the next separator, and returns that separator or `kEndOfText`.
  int Take(NarrowText& field) {
    const char* stop = NextStop(m_next);
    while (*stop == 0 && stop != m_end) stop = NextStop(stop + 1);
    field = {m_next, stop};
    m_next = stop == m_end ? stop : stop + 1;
    return stop == m_end ? kEndOfText : *stop;
  }

  // Takes a value and the "," behind it. One that begins with "{" loses its first and last
  // character. Reports what goes wrong.
  bool TakeValue(NarrowText& value) {
    const char* const start = m_next;
    m_next = SkipPlainBlocks(m_next, m_end);
    int separator = Take(value);
    for (; separator == '{'; separator = Take(value)) {
      if (!SkipToClosingBrace()) return false;
    }
    if (separator == kEndOfText) return ReportEarlyEnd(kInValue);
    if (separator != ',') return RefuseSeparator();
    value = *start == '{' ? NarrowText(start + 1, value.end() - 1) : NarrowText(start, value.end());
    return true;
  }

 private:
  const char* NextStop(const char* from) const {
    while (!m_separators[static_cast<unsigned char>(*from)]) ++from;
    return from;
  }

  bool SkipToClosingBrace() {
    const int mostOpen = kMaxNesting - NestingScope::Depth();
    for (int open = 1; open > 0; ++m_next) {
      if (open > mostOpen) return RefuseTooDeep();
      if (IsAtEnd()) return ReportEarlyEnd(kInBraces);
      open += (*m_next == '{') - (*m_next == '}');
    }
    return true;
  }

  const char* m_next;
  const char* m_end;
  const Separators& m_separators;
};

struct Record {
  NarrowText key, value, flags;
  NarrowText kind;  // V1 only.
  bool isLast = false;
};

// Takes the field that ends a record.
bool TakeLastField(FieldCursor& cursor, NarrowText& field, Record& record) {
  const int separator = cursor.Take(field);
  record.isLast = separator == kEndOfText;
  return record.isLast || separator == '&' || RefuseSeparator();
}

// Takes "key[=value],flags".
bool TakeRecord(FieldCursor& cursor, Record& record) {
  const int separator = cursor.Take(record.key);
  if (separator == kEndOfText) return ReportEarlyEnd(kInKey);
  if (separator == '=') {
    if (!cursor.TakeValue(record.value)) return false;
  } else if (separator != ',') {
    return RefuseSeparator();
  }
  return TakeLastField(cursor, record.flags, record);
}

// Takes "name=value,flags,kind".
bool TakeV1Record(FieldCursor& cursor, Record& record) {
  const auto take = [&](NarrowText& field, char expected) {
    const int separator = cursor.Take(field);
    if (separator == kEndOfText) return ReportEarlyV1End();
    return separator == expected || RefuseSeparator();
  };
  return take(record.key, '=') && take(record.value, ',') && take(record.flags, ',') &&
         TakeLastField(cursor, record.kind, record);
}

// A field of V1 text, which may be in short (see nested_v1_text.h).
SAsciiString PlainField(NarrowText field, bool isShort) {
  return isShort && HasShortRuns(field) ? ExpandNestedV1Text(field) : SAsciiString(field);
}

SWCharString DecodeField(NarrowText field, bool isShort) {
  if (isShort && HasShortRuns(field)) {
    return CNameValuePairs::URLStrDecode(ExpandNestedV1Text(field));
  }
  return CNameValuePairs::URLStrDecode(field);
}

// A nested bag's text goes to its cell in bytes, without the copy in wide characters, and V1 text
// in short, which for a deep bag would be most of the text again at every level.
using ShortBagCellMaker = TypeHolder::Ptr (*)(const SAsciiString&, TypeHolder::UrlVersion);

TypeHolder::Ptr MakeV1Cell(NarrowText value, CORBA_TCKind kind, TypeHolder::UrlVersion version,
                           bool isShort, ShortBagCellMaker makeShortBagCell) {
  if (kind == tcPropBag || kind == kOldBagKind) {
    SAsciiString bagText;
    if (value.starts_with('w') && UnescapeNestedV1Text(value, isShort, bagText)) {
      return makeShortBagCell(bagText, version);
    }
    if (CNameValuePairs::tryURLStrDecodeAscii(PlainField(value, isShort), bagText)) {
      return TypeHolder::CreateTypeHolder(bagText, version);
    }
  }
  return TypeHolder::CreateTypeHolder(DecodeField(value, isShort), kind, version,
                                      TypeHolder::eUrlVersion1);
}

}  // namespace

bool CWireObject::Set(const SWCharString& text) { return Set(NarrowBagText(text)); }
bool CWireObject::Set(const char16_t* text) {
  // Text that does not convert is empty, and refused as such.
  SAsciiString narrow;
  narrow.copyFrom(WideText(text));
  return Set(narrow);
}

bool CWireObject::Set(const SAsciiString& text) {
  if (text.empty()) return false;
  // The cells that the readers make lie here, and their bags below.
  const NestingScope scope(m_level);
  // Nested levels of another version than this bag's are read before this returns.
  const ReadRefusals refusals;
  const bool isWhole = text[0] == '3'   ? DecodeRecords(text, TypeHolder::eUrlVersion3)
                       : text[0] == '2' ? DecodeRecords(text, TypeHolder::eUrlVersion2)
                                        : Decode_V1(text);
  return isWhole && !refusals.Any();
}

bool CWireObject::DecodeRecords(const SAsciiString& text, UrlVersion textVersion) {
  // Where nothing can override `SetPropW`, moving the cells in spares two atomic operations each.
  const bool isPlainBag = typeid(*this) == typeid(CWireObject);
  const TextShape shape = ShapeOf(text);
  m_properties.Expect(shape.records);
  CellSlab slab(text, shape.records, shape.plainSize);

  FieldCursor cursor(text, std::size("3&") - 1, kSeparators);
  while (!cursor.IsAtEnd()) {
    Record record;
    if (!TakeRecord(cursor, record)) return false;

    TypeHolder::Ptr cell = MakeRecordCell(record.value, record.flags, m_urlVersion, &slab);
    if (cell && cell->getKind() == tcPropBag && NestingScope::Depth() >= kMaxNesting) {
      return RefuseTooDeep();
    }
    if (!cell && record.isLast) return RefuseLastRecord();
    // The record may be of a kind that only a newer peer has.
    if (!cell) continue;

    const int id = ReadRecordKey(record.key.begin(), record.key.end(), textVersion);
    if (isPlainBag) {
      m_properties.Store(id, std::move(cell));
    } else {
      SetPropW(id, cell);
    }
    if (record.isLast) return true;
  }

  // A bare prefix or a trailing "&" is odd, but has lost nothing.
  ReportEarlyEnd(kInKey);
  return true;
}

TypeHolder::Ptr CWireObject::MakeShortBagCell(const SAsciiString& text, UrlVersion version) {
  const TypeHolder::Ptr cell = TypeHolder::CreateTypeHolder(SAsciiString(), version);
  if (cell) static_cast<WireObjectHolder&>(*cell).SetShortV1Text(text);
  return cell;
}

bool CWireObject::Decode_V1(const SAsciiString& text) { return DecodeV1Records(text, false); }

bool CWireObject::DecodeV1Records(const SAsciiString& text, bool isShort) {
  FieldCursor cursor(text, kV1Prefix.size(), kV1Separators);
  while (!cursor.IsAtEnd()) {
    Record record;
    if (!TakeV1Record(cursor, record)) return false;

    const int flags = strToLongW(DecodeField(record.flags, isShort));
    unsigned int kind = CORBA_tk_null;
    strToUlW(DecodeField(record.kind, isShort), kind);
    if (flags & FlagOf(ePropBag)) kind = tcPropBag;
    // Kinds from that of a bag upward give a nested bag or nothing.
    if (kind >= tcPropBag && NestingScope::Depth() >= kMaxNesting) return RefuseTooDeep();

    const TypeHolder::Ptr cell = MakeV1Cell(record.value, static_cast<CORBA_TCKind>(kind),
                                            m_urlVersion, isShort, &MakeShortBagCell);
    if (!cell && record.isLast) return RefuseLastRecord();
    if (!cell) return VEK_ASSERT(false, "Out of memory or unknown TypeHolder to create!");

    cell->setFlag(flags);
    SetPropW(LookupProperty(DecodeField(record.key, isShort)), cell);
    if (record.isLast) return true;
  }

  ReportEarlyV1End();
  return text.size() >= kV1Prefix.size();
}

int CWireObject::strToLongW(const SWCharString& text) {
  std::u16string_view digits = Trim(text);
  const bool isNegative = digits.starts_with(u'-');
  if (isNegative || digits.starts_with(u'+')) digits.remove_prefix(1);
  digits = digits.substr(0, digits.find_first_not_of(u"0123456789"));

  // Too many digits leave this as it is, so the result saturates.
  std::int64_t magnitude = std::numeric_limits<std::int64_t>::max();
  StringConvToInteger(digits, magnitude);
  using Limits = std::numeric_limits<int>;
  return std::clamp<std::int64_t>(isNegative ? -magnitude : magnitude, Limits::min(),
                                  Limits::max());
}

void CWireObject::strToUlW(const SWCharString& text, unsigned int& value) {
  VEK_ASSERT(StringConvToInteger(text, value),
             ReportedAs("SWCharStringConv::FromString( str, value )"));
}

}  // namespace Veklibhelper500
