#include "veklibhelper/bag/nested_v1_text.h"

#include <charconv>
#include <cstdint>

namespace Veklibhelper500 {

using namespace Nimbra500;

namespace {

// A single "25" is shorter as it is. So no text in short is longer than the text that it was made
// from, in short or not.
constexpr std::size_t kShortestRun = 2;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The byte of the escape at `at`, or -1 if none starts there.
int EscapedByte(const char* at, const char* end) {
  if (end - at < 3) return -1;
  const int high = HexDigit(at[1]), low = HexDigit(at[2]);
  return high >= 0 && low >= 0 ? high << 4 | low : -1;
}

// Reads the run "%!<count>!" at `at` and moves past it. False if none starts there.
bool ReadRun(const char*& at, const char* end, std::size_t& count) {
  if (end - at < 4 || at[1] != '!') return false;
  const auto [stop, error] = std::from_chars(at + 2, end, count);
  if (error != std::errc() || count == 0 || stop == end || *stop != '!') return false;
  at = stop + 1;
  return true;
}

// Writes text in short, one character at a time: a "%" waits for the run of "25" behind it.
class ShortWriter {
 public:
  explicit ShortWriter(char* out) : m_out(out) {}

  // False where the text in short would read otherwise.
  bool Put(char c) {
    if (m_isInRun) {
      if (!m_hasHalf && c == '2') return m_hasHalf = true;
      if (m_hasHalf && c == '5') {
        m_hasHalf = false;
        ++m_pairs;
        return true;
      }
      if (!m_hasHalf && m_pairs == 0 && c == '!') return false;
      EndRun();
    }
    if (c == '%') {
      m_isInRun = true;
    } else {
      *m_out++ = c;
    }
    return true;
  }

  // Right after a "%": that many "25" more.
  void PutPairs(std::size_t count) { m_pairs += count; }

  char* Finish() {
    if (m_isInRun) EndRun();
    return m_out;
  }

 private:
  void EndRun() {
    *m_out++ = '%';
    if (m_pairs >= kShortestRun) {
      *m_out++ = '!';
      m_out = std::to_chars(m_out, m_out + 20, m_pairs).ptr;
      *m_out++ = '!';
    } else {
      for (std::size_t pair = 0; pair < m_pairs; ++pair) *m_out++ = '2', *m_out++ = '5';
    }
    if (m_hasHalf) *m_out++ = '2';
    m_isInRun = m_hasHalf = false;
    m_pairs = 0;
  }

  char* m_out;
  bool m_isInRun = false;
  bool m_hasHalf = false;
  std::size_t m_pairs = 0;
};

}  // namespace

bool UnescapeNestedV1Text(NarrowText escaped, bool isShort, SAsciiString& out) {
  bool isReadable = true;
  SAsciiString text;
  text.appendInPlace(escaped.size(), [&](char* room) {
    ShortWriter writer(room);
    for (const char* next = escaped.begin(); isReadable && next != escaped.end();) {
      std::size_t pairs = 0;
      if (*next != '%') {
        isReadable = static_cast<unsigned char>(*next) < 0x80 && writer.Put(*next);
        ++next;
      } else if (isShort && ReadRun(next, escaped.end(), pairs)) {
        // The first "%25" is the escape of the "%".
        isReadable = writer.Put('%');
        writer.PutPairs(pairs - 1);
      } else if (const int byte = EscapedByte(next, escaped.end()); byte >= 0) {
        isReadable = byte < 0x80 && writer.Put(static_cast<char>(byte));
        next += 3;
      } else {
        // A "%" that starts no escape stands for itself.
        isReadable = writer.Put('%');
        ++next;
      }
    }
    return isReadable ? writer.Finish() : room;
  });
  if (!isReadable) return false;
  // A bag may keep the text for long, so much slack is given back.
  if (text.capacity() - text.size() > text.size() / 8) text = text.view();
  out = std::move(text);
  return true;
}

SAsciiString ExpandNestedV1Text(NarrowText text) {
  std::size_t size = 0;
  for (const char *next = text.begin(), *end = text.end(); next != end;) {
    std::size_t pairs = 0;
    if (*next == '%' && ReadRun(next, end, pairs)) {
      size += 1 + 2 * pairs;
    } else {
      ++size, ++next;
    }
  }
  SAsciiString expanded;
  expanded.appendInPlace(size, [&](char* out) {
    for (const char *next = text.begin(), *end = text.end(); next != end;) {
      std::size_t pairs = 0;
      if (*next == '%' && ReadRun(next, end, pairs)) {
        *out++ = '%';
        for (std::size_t pair = 0; pair < pairs; ++pair) *out++ = '2', *out++ = '5';
      } else {
        *out++ = *next++;
      }
    }
    return out;
  });
  return expanded;
}

}  // namespace Veklibhelper500
