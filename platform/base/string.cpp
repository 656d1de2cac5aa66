#include "platform/base/string.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <new>
#include <stdexcept>

#include "platform/base/internal/unicode.h"
#include "platform/base/number_text.h"

namespace Nimbra500 {
namespace {

// Far beyond any real text, and small enough that sums of sizes cannot wrap.
constexpr std::size_t kMaxCapacity = std::size_t{1} << 56;
constexpr std::size_t kSmallestGrowth = 15;

template <class Char>
char32_t ReadFolded(const Char*& next, const Char* end) {
  const char32_t c = Unicode::Read(next, end);
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
  return Unicode::IsCharacter(c) ? u_foldCase(c, U_FOLD_CASE_DEFAULT) : c;
}

template <class Char>
int CompareFolded(TextView<Char> leftText, TextView<Char> rightText) {
  const Char *left = leftText.begin(), *right = rightText.begin();
  while (left != leftText.end() && right != rightText.end()) {
    const char32_t a = ReadFolded(left, leftText.end());
    const char32_t b = ReadFolded(right, rightText.end());
    if (a != b) return a < b ? -1 : 1;
  }
  return (left != leftText.end()) - (right != rightText.end());
}

template <class Char>
SString_t<Char> MapCharacters(const SString_t<Char>& text, UChar32 (*map)(UChar32)) {
  SString_t<Char> result;
  result.reserve(text.size());
  for (const Char* next = text.begin(); next != text.end();) {
    const Char* const start = next;
    const char32_t c = Unicode::Read(next, text.end());
    Char mapped[4];
    result.append(Unicode::IsCharacter(c) ? TextView<Char>(mapped, Unicode::Write(map(c), mapped))
                                          : TextView<Char>(start, next));
  }
  return result;
}

template <class Char>
std::basic_string_view<Char> TrimSpace(TextView<Char> text) {
  const auto isSpace = [](Char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return {text.data(), text.size()};
}

}  // namespace

int CompareNoCase(NarrowText left, NarrowText right) { return CompareFolded(left, right); }
int CompareNoCase(WideText left, WideText right) { return CompareFolded(left, right); }

std::size_t HashNoCase(WideText text) {
  std::uint64_t hash = 0xCBF29CE484222325;  // FNV-1a, over whole characters
  for (const char16_t* next = text.begin(); next != text.end();) {
    hash = (hash ^ ReadFolded(next, text.end())) * 0x100000001B3;
  }
  return hash;
}

std::string_view Trim(NarrowText text) { return TrimSpace(text); }
std::u16string_view Trim(WideText text) { return TrimSpace(text); }

template <class Char>
auto SString_t<Char>::Allocate(View text, std::size_t capacity) -> Buffer* {
  if (capacity > kMaxCapacity) throw std::length_error("string too long");
  void* memory = ::operator new(sizeof(Buffer) + (capacity + 1) * sizeof(Char));
  auto* buffer = new (memory) Buffer{1, text.size(), capacity};
  *std::copy(text.begin(), text.end(), buffer->text()) = 0;
  return buffer;
}

template <class Char>
void SString_t<Char>::Release(Buffer* buffer) noexcept {
  // A sole holder has nobody to race with, and saves the locked instruction.
  const std::size_t holders = buffer->holders.load(std::memory_order_acquire);
  if ((holders & ~kInRoom) != 1 &&
      (buffer->holders.fetch_sub(1, std::memory_order_acq_rel) & ~kInRoom) != 1) {
    return;
  }
  if (holders & kInRoom) {
    Home& home = *reinterpret_cast<Home**>(buffer)[-1];
    home.giveBack(home);
  } else {
    ::operator delete(buffer);
  }
}

template <class Char>
void SString_t<Char>::Grow(std::size_t count, View text) {
  SString_t grown;
  grown.m_buffer = Allocate(
      view(), size() + std::max({std::min(count, kMaxCapacity + 1), size(), kSmallestGrowth}));
  // `text` may lie in the old buffer, which therefore goes last.
  grown.SetEnd(std::copy(text.begin(), text.end(), grown.Tail()));
  std::swap(m_buffer, grown.m_buffer);
}

template <class Char>
void SString_t<Char>::reserve(std::size_t capacity) {
  if (capacity <= size() || HasRoomFor(capacity - size())) return;
  SString_t grown;
  grown.m_buffer = Allocate(view(), capacity);
  std::swap(m_buffer, grown.m_buffer);
}

template <class Char>
void SString_t<Char>::truncate(std::size_t count) {
  if (count >= size()) return;
  if (HasRoomFor(0)) {
    SetEnd(m_buffer->text() + count);
  } else {
    *this = substr(0, count);
  }
}

template <class Char>
SString_t<Char> SString_t<Char>::substr(std::size_t position, std::size_t count) const {
  if (position == 0 && count >= size()) return *this;
  return view().substr(std::min(position, size()), count);
}

template <class Char>
SString_t<Char> SString_t<Char>::trimmed() const {
  const View kept = Trim(view());
  return substr(kept.data() - data(), kept.size());
}

template <class Char>
SString_t<Char> SString_t<Char>::lowerCased() const {
  return MapCharacters(*this, u_tolower);
}

template <class Char>
SString_t<Char> SString_t<Char>::upperCased() const {
  return MapCharacters(*this, u_toupper);
}

template <class Char>
bool SString_t<Char>::copyFrom(TextView<OtherChar> text) {
  clear();
  if (AppendConverted(text)) return true;
  clear();
  return false;
}

template <class Char>
bool SString_t<Char>::AppendConverted(TextView<OtherChar> text) {
  if (text.empty()) return true;
  std::size_t atMost = text.size();
  if constexpr (std::is_same_v<Char, char>) {
    for (const char16_t unit : text) atMost += unit < 0x80 ? 0 : 2;
  }
  bool wellFormed = true;
  appendInPlace(atMost, [&](Char* out) {
    for (const OtherChar* next = text.begin(); next != text.end();) {
      const char32_t c = Unicode::Read(next, text.end());
      wellFormed &= Unicode::IsCharacter(c);
      out = Unicode::Write(Unicode::IsCharacter(c) ? c : Unicode::kReplacement, out);
    }
    return out;
  });
  return wellFormed;
}

template <class Char>
void SString_t<Char>::AppendNumber(std::int64_t number) {
  NeutralString::FromNumber(*this, number);
}

template <class Char>
void SString_t<Char>::AppendNumber(std::uint64_t number) {
  NeutralString::FromNumber(*this, number);
}

template <class Char>
void SString_t<Char>::AppendNumber(double number) {
  NeutralString::FromNumber(*this, number);
}

template class SString_t<char>;
template class SString_t<char16_t>;

SWCharString ToSWCharString(NarrowText text) {
  SWCharString wide;
  if (!wide.copyFrom(text)) wide = u"?";
  return wide;
}

SAnsiString ToSAnsiString(WideText text) {
  SAnsiString narrow;
  if (!narrow.copyFrom(text)) narrow = "?";
  return narrow;
}

}  // namespace Nimbra500
