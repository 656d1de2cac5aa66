#pragma once

// One character at a time in and out of UTF-8 and UTF-16.

namespace Nimbra500::Unicode {

inline constexpr char32_t kReplacement = 0xFFFD;
inline constexpr char32_t kMalformed = 0x110000;

constexpr bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
constexpr bool IsCharacter(char32_t c) { return c < kMalformed && !IsSurrogate(c); }

// Both readers need `next` < `end` and advance it. A lone surrogate is returned as it is.
inline char32_t Read(const char16_t*& next, const char16_t* end) {
  const char32_t first = *next++;
  if ((first & 0xFC00) != 0xD800 || next == end || (*next & 0xFC00) != 0xDC00) return first;
  return 0x10000 + ((first & 0x3FF) << 10) + (*next++ & 0x3FF);
}

// A bad byte is skipped alone and gives `kMalformed` plus its value.
inline char32_t Read(const char*& next, const char* end) {
  const char32_t lead = static_cast<unsigned char>(*next++);
  if (lead < 0x80) return lead;
  const int trailing = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  if (lead < 0xC0 || lead > 0xF4 || end - next < trailing) return kMalformed + lead;

  char32_t c = lead & (0x3F >> trailing);
  for (int i = 0; i < trailing; ++i) {
    if ((next[i] & 0xC0) != 0x80) return kMalformed + lead;
    c = c << 6 | (next[i] & 0x3F);
  }
  constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  if (c < kSmallest[trailing] || c >= kMalformed) return kMalformed + lead;
  next += trailing;
  return c;
}

// Both writers return the end of what they wrote.
inline char16_t* Write(char32_t c, char16_t* out) {
  if (c >= 0x10000) {
    *out++ = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
    c = 0xDC00 + (c & 0x3FF);
  }
  *out++ = static_cast<char16_t>(c);
  return out;
}

inline char* Write(char32_t c, char* out) {
  constexpr char32_t kLead[] = {0, 0xC0, 0xE0, 0xF0};
  int trailing = c < 0x80 ? 0 : c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
  *out++ = static_cast<char>(kLead[trailing] | c >> (6 * trailing));
  while (trailing-- > 0) *out++ = static_cast<char>(0x80 | (c >> (6 * trailing) & 0x3F));
  return out;
}

}  // namespace Nimbra500::Unicode
