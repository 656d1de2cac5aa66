#include "platform/base/url_codec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/base/internal/unicode.h"
#include "platform/base/number_text.h"

namespace Nimbra500 {
namespace {

constexpr std::size_t kEscapeSize = 3;

constexpr auto kIsPlain = [] {
  std::array<bool, 0x80> isPlain{};
  for (std::uint32_t c = 0; c < isPlain.size(); ++c) {
    isPlain[c] = detail::DigitValue(c) < 36 || c == '_';
  }
  return isPlain;
}();

// Each further pass escapes the "%" of an escape, and leaves its hexadecimal digits as they are.
template <class Char>
Char* WriteEscapes(char32_t c, int times, Char* out) {
  constexpr char kHex[] = "0123456789ABCDEF";
  char bytes[4];
  for (const unsigned char byte : NarrowText(bytes, Unicode::Write(c, bytes))) {
    *out++ = '%';
    for (int pass = 1; pass < times; ++pass) {
      *out++ = '2';
      *out++ = '5';
    }
    *out++ = kHex[byte >> 4];
    *out++ = kHex[byte & 15];
  }
  return out;
}

// Copies eight units at a time, up to the first that does not stand for itself or until fewer than
// eight are left before `stop`. It may write beyond where it leaves `out`, but no more units than
// there are left.
template <class Char>
void CopyPlainUnits(const char16_t*& next, const char16_t* stop, Char*& out) {
  using Units = std::uint16_t __attribute__((vector_size(16)));
  using Flags = std::int8_t __attribute__((vector_size(8)));
  static_assert(std::endian::native == std::endian::little);
  for (Units units; stop - next >= 8;) {
    std::memcpy(&units, next, sizeof units);
    const auto plain = (units - '0' < 10) | ((units | 0x20) - 'a' < 26) | (units == '_');
    if constexpr (sizeof(Char) == 1) {
      const auto bytes = __builtin_convertvector(units, Flags);
      std::memcpy(out, &bytes, sizeof bytes);
    } else {
      std::memcpy(out, &units, sizeof units);
    }
    const auto stops = ~std::bit_cast<std::uint64_t>(__builtin_convertvector(plain, Flags));
    const int count = stops ? std::countr_zero(stops) / 8 : 8;
    next += count;
    out += count;
    if (count < 8) return;
  }
}

template <class Char>
void Encode(SString_t<Char>& encoded, WideText text, int times = 1) {
  // Going by slices bounds the room that the worst case asks for: three bytes for each unit, and
  // one more for a pair that straddles the slice's end.
  constexpr std::size_t kSlice = 64;
  const std::size_t escapeSize = kEscapeSize + 2 * (static_cast<std::size_t>(times) - 1);
  for (const char16_t* next = text.begin(); next != text.end();) {
    const std::size_t count = std::min<std::size_t>(kSlice, text.end() - next);
    encoded.appendInPlace((3 * count + 1) * escapeSize, [&, stop = next + count](Char* out) {
      while (next < stop) {
        if (*next < kIsPlain.size() && kIsPlain[*next]) {
          *out++ = static_cast<Char>(*next++);
          CopyPlainUnits(next, stop, out);
        } else {
          out = WriteEscapes(Unicode::Read(next, text.end()), times, out);
        }
      }
      return out;
    });
  }
}

// The byte that the escape at `at` stands for, or -1 if none is there.
template <class Char>
inline int EscapedByte(const Char* at, const Char* end) {
  if (static_cast<std::size_t>(end - at) < kEscapeSize || *at != '%') return -1;
  const std::uint32_t high = detail::DigitValue(at[1]), low = detail::DigitValue(at[2]);
  return high < 16 && low < 16 ? static_cast<int>(high << 4 | low) : -1;
}

// Reads the character whose first escape is at `next`.
template <class Char>
char32_t ReadEscaped(const Char*& next, const Char* end) {
  char bytes[4]{};
  std::size_t count = 0;
  for (int byte; count < 4 && (byte = EscapedByte(next + count * kEscapeSize, end)) >= 0;) {
    bytes[count++] = static_cast<char>(byte);
  }
  const char* used = bytes;
  const char32_t c = Unicode::Read(used, bytes + count);
  next += (used - bytes) * kEscapeSize;
  return c;
}

// Copies eight bytes at a time, up to the first that does not stand for itself or until fewer are
// left. It may write beyond where it leaves `out`, but no more units than there are bytes left.
void CopyPlainBlocks(const char*& next, const char* end, char16_t*& out) {
  using Bytes = std::int8_t __attribute__((vector_size(8)));
  using Units = char16_t __attribute__((vector_size(16)));
  static_assert(std::endian::native == std::endian::little);
  for (Bytes bytes; static_cast<std::size_t>(end - next) >= sizeof bytes;) {
    std::memcpy(&bytes, next, sizeof bytes);
    const Units units = __builtin_convertvector(bytes, Units);
    std::memcpy(out, &units, sizeof units);
    const auto stops = std::bit_cast<std::uint64_t>((bytes < 0) | (bytes == '%'));
    if (stops) {
      const int count = std::countr_zero(stops) / 8;
      next += count;
      out += count;
      return;
    }
    next += sizeof bytes;
    out += sizeof bytes;
  }
}

// Decodes the character at `next`, an escape or one that is not ASCII, and moves past it.
template <class Char>
char16_t* DecodeSpecial(const Char*& next, const Char* end, char16_t* out, bool& wellFormed) {
  const int escaped = EscapedByte(next, end);
  if (escaped >= 0 && escaped < 0x80) {
    next += kEscapeSize;
    *out = static_cast<char16_t>(escaped);
    return out + 1;
  }
  const bool isEscape = escaped >= 0;
  const char32_t c = isEscape ? ReadEscaped(next, end) : Unicode::Read(next, end);
  if (c >= Unicode::kMalformed || c == '%') wellFormed = false;
  return Unicode::Write(c < Unicode::kMalformed ? c : Unicode::kReplacement, out);
}

// No input yields more units than it has. Clears `wellFormed` at a fault, and goes on.
template <class Char>
char16_t* DecodeInto(char16_t* out, TextView<Char> text, bool& wellFormed) {
  for (const Char* next = text.begin(); next != text.end();) {
    if (static_cast<char32_t>(*next) < 0x80 && *next != '%') [[likely]] {
      *out++ = *next++;
      if constexpr (sizeof(Char) == 1) CopyPlainBlocks(next, text.end(), out);
      continue;
    }
    out = DecodeSpecial(next, text.end(), out, wellFormed);
  }
  return out;
}

// The value of each character as a hexadecimal digit, 16 or more for one that is none.
constexpr auto kHexDigits = [] {
  std::array<std::uint8_t, 256> digits{};
  for (std::uint32_t c = 0; c < digits.size(); ++c) {
    digits[c] = static_cast<std::uint8_t>(c < 0x80 ? detail::DigitValue(c) : 36);
  }
  return digits;
}();

// Bit i tells whether the character i places after `at` is "%" or not ASCII.
unsigned SpecialBytes(const char* at) {
#ifdef __SSE2__
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i special = _mm_or_si128(_mm_cmplt_epi8(bytes, _mm_setzero_si128()),
                                       _mm_cmpeq_epi8(bytes, _mm_set1_epi8('%')));
  return static_cast<unsigned>(_mm_movemask_epi8(special));
#else
  unsigned bits = 0;
  for (int i = 0; i < 16; ++i) {
    bits |= unsigned{static_cast<unsigned char>(at[i]) >= 0x80 || at[i] == '%'} << i;
  }
  return bits;
#endif
}

// The same as `DecodeInto`, sixteen characters at a time while sixteen can be read before
// `readableEnd`, even where fewer are left of `text`. It may write up to sixteen units beyond
// those that it gives.
char16_t* DecodeAhead(char16_t* out, NarrowText text, const char* readableEnd) {
  using Bytes = std::uint8_t __attribute__((vector_size(16)));
  using Units = char16_t __attribute__((vector_size(32)));
  static_assert(std::endian::native == std::endian::little);
  bool ignored = true;
  const char* next = text.begin();
  const char* const end = text.end();
  while (next != end) {
    if (static_cast<std::size_t>(readableEnd - next) < sizeof(Bytes)) {
      return DecodeInto(out, NarrowText(next, end), ignored);
    }
    Bytes bytes;
    std::memcpy(&bytes, next, sizeof bytes);
    // What is not plain is written too, but left behind.
    const Units units = __builtin_convertvector(bytes, Units);
    std::memcpy(out, &units, sizeof units);
    const auto plain = static_cast<std::size_t>(std::countr_zero(SpecialBytes(next) | 0x10000));
    if (plain >= static_cast<std::size_t>(end - next)) return out + (end - next);
    next += plain;
    out += plain;
    if (plain == sizeof(Bytes)) continue;

    // Most escapes stand for a character of ASCII.
    if (*next == '%' && end - next >= static_cast<std::ptrdiff_t>(kEscapeSize)) {
      const std::uint32_t high = kHexDigits[static_cast<unsigned char>(next[1])];
      const std::uint32_t low = kHexDigits[static_cast<unsigned char>(next[2])];
      if (high < 8 && low < 16) {
        *out++ = static_cast<char16_t>(high << 4 | low);
        next += kEscapeSize;
        continue;
      }
    }
    out = DecodeSpecial(next, end, out, ignored);
  }
  return out;
}

// A bag may keep the result for long, so it has little slack. A short text goes through a scratch
// buffer on the stack; a long one is decoded in place, and copied only if escapes made it much
// shorter.
template <class Char>
SWCharString Decode(TextView<Char> text, bool& wellFormed) {
  char16_t onStack[512];
  if (text.size() <= std::size(onStack)) {
    return WideText(onStack, DecodeInto(onStack, text, wellFormed));
  }
  SWCharString decoded;
  decoded.appendInPlace(text.size(),
                        [&](char16_t* out) { return DecodeInto(out, text, wellFormed); });
  if (decoded.capacity() - decoded.size() > decoded.size() / 8) decoded = decoded.view();
  return decoded;
}

template <class Char>
SWCharString DecodeLeniently(TextView<Char> text) {
  bool ignored = true;
  return Decode(text, ignored);
}

template <class Char>
bool DecodeStrictly(TextView<Char> text, SWCharString& out) {
  bool wellFormed = true;
  SWCharString decoded = Decode(text, wellFormed);
  if (wellFormed) out = std::move(decoded);
  return wellFormed;
}

}  // namespace

void CNameValuePairs::URLStrEncodeAppend(SAsciiString& out, WideText text) { Encode(out, text); }
void CNameValuePairs::URLStrEncodeAppend(SWCharString& out, WideText text) { Encode(out, text); }

void CNameValuePairs::URLStrEncodeAppend(SWCharString& out, WideText text, int times) {
  if (times <= 0) {
    out << text;
  } else {
    Encode(out, text, times);
  }
}

SWCharString CNameValuePairs::URLStrEncode(WideText text) {
  SWCharString encoded;
  Encode(encoded, text);
  return encoded;
}

bool CNameValuePairs::tryURLStrDecode(NarrowText text, SWCharString& out) {
  return DecodeStrictly(text, out);
}

bool CNameValuePairs::tryURLStrDecode(WideText text, SWCharString& out) {
  return DecodeStrictly(text, out);
}

SWCharString CNameValuePairs::URLStrDecode(NarrowText text) { return DecodeLeniently(text); }

bool CNameValuePairs::tryURLStrDecodeAscii(NarrowText text, SAsciiString& out) {
  bool isAscii = true;
  SAsciiString decoded;
  decoded.appendInPlace(text.size(), [&](char* written) {
    for (const char* next = text.begin(); next != text.end() && isAscii;) {
      const char* const plainEnd = std::find_if(next, text.end(), [](char c) {
        return c == '%' || static_cast<unsigned char>(c) >= 0x80;
      });
      written = std::copy(next, plainEnd, written);
      next = plainEnd;
      if (next == text.end()) break;
      const int escaped = *next == '%' ? EscapedByte(next, text.end()) : 0x80;
      isAscii = escaped < 0x80;
      // A "%" that starts no escape stands for itself.
      *written++ = escaped < 0 ? '%' : static_cast<char>(escaped);
      next += escaped < 0 ? 1 : kEscapeSize;
    }
    return written;
  });
  if (!isAscii) return false;
  // A bag may keep the text for long, so much slack is given back.
  if (decoded.capacity() - decoded.size() > decoded.size() / 8) decoded = decoded.view();
  out = std::move(decoded);
  return true;
}

WideText CNameValuePairs::URLStrDecodeInto(NarrowText text, char16_t* out) {
  bool ignored = true;
  return {out, DecodeInto(out, text, ignored)};
}

WideText CNameValuePairs::URLStrDecodeAhead(NarrowText text, const char* readableEnd,
                                            char16_t* out) {
  return {out, DecodeAhead(out, text, readableEnd)};
}
SWCharString CNameValuePairs::URLStrDecode(WideText text) { return DecodeLeniently(text); }

}  // namespace Nimbra500
