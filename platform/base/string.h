#pragma once

#include <algorithm>
#include <atomic>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/base/export.h"

namespace Nimbra500 {

// Whatever can be read as text of `Char`: a literal, a pointer, a view or any kind of string.
template <class T, class Char>
concept TextOf = std::is_convertible_v<const T&, std::basic_string_view<Char>> ||
    std::is_convertible_v<const T&, const Char*>;

// A parameter that borrows any text. Unlike a plain view it reads a null pointer as the empty text.
template <class Char>
struct TextView : std::basic_string_view<Char> {
  using View = std::basic_string_view<Char>;

  constexpr TextView() = default;
  constexpr TextView(const Char* text) : View(text ? View(text) : View()) {}
  constexpr TextView(const Char* first, const Char* last) : View(first, last) {}

  template <TextOf<Char> T>
  requires(!std::is_convertible_v<const T&, const Char*>) constexpr TextView(const T& text)
      : View(static_cast<View>(text)) {}
};

using NarrowText = TextView<char>;
using WideText = TextView<char16_t>;

// Orders by case-folded character, in no language's alphabet: negative, 0 or positive.
VEK_API int CompareNoCase(NarrowText left, NarrowText right);
VEK_API int CompareNoCase(WideText left, WideText right);

// The same for any two texts that `CompareNoCase` finds equal.
VEK_API std::size_t HashNoCase(WideText text);

// UTF-8 (`char`) or UTF-16 (`char16_t`) text, which may hold nulls. It is one pointer wide; copies
// share their buffer until one of them changes, and may be used by different threads. A string made
// empty allocates nothing. Any change ends the life of the pointers and views taken from it.
template <class Char>
class VEK_API SString_t {
  using Text = TextView<Char>;
  using OtherChar = std::conditional_t<std::is_same_v<Char, char>, char16_t, char>;

  // Followed in memory by `capacity` units and room for the terminator.
  struct Buffer {
    std::atomic<std::size_t> holders;
    std::size_t size;
    std::size_t capacity;

    Char* text() { return reinterpret_cast<Char*>(this + 1); }
  };

 public:
  using View = std::basic_string_view<Char>;
  using value_type = Char;
  using const_iterator = const Char*;
  static constexpr std::size_t npos = View::npos;

  constexpr SString_t() = default;
  SString_t(const Char* text) : SString_t(Text(text)) {}
  SString_t(const Char* text, std::size_t count) : SString_t(View(text, count)) {}
  SString_t(const std::basic_string<Char>& text) : SString_t(View(text)) {}
  SString_t(View text) : m_buffer(text.empty() ? nullptr : Allocate(text, text.size())) {}

  // Memory that its owner lends to texts, and that it wants back from each when that text's last
  // copy goes, whichever thread that is on.
  struct Home {
    void (*giveBack)(Home& home) noexcept;
  };

  // The bytes, aligned for a pointer, that `InRoom` needs for `count` units.
  static constexpr std::size_t RoomFor(std::size_t count) {
    return sizeof(Home*) + sizeof(Buffer) + (count + 1) * sizeof(Char);
  }

  // A copy of `text` in `room`, which `home` lends to it. Nothing is allocated, and the text is
  // never changed in place: a change moves it to a buffer of its own.
  static SString_t InRoom(View text, void* room, Home& home) noexcept {
    return InRoom(room, home,
                  [text](Char* out) { return std::copy(text.begin(), text.end(), out); });
  }

  // The same for the units that `write` puts at the place it is given, returning where it stopped;
  // `room` must hold as many as it may write. A text that stays empty holds none of it.
  static SString_t InRoom(void* room, Home& home, auto write) noexcept {
    *static_cast<Home**>(room) = &home;
    Buffer* const buffer = new (static_cast<Home**>(room) + 1) Buffer{kInRoom | 1, 0, 0};
    Char* const end = write(buffer->text());
    SString_t placed;
    if (end == buffer->text()) return placed;
    *end = 0;
    buffer->size = buffer->capacity = static_cast<std::size_t>(end - buffer->text());
    placed.m_buffer = buffer;
    return placed;
  }

  SString_t(const SString_t& other) noexcept : m_buffer(other.m_buffer) {
    if (m_buffer) m_buffer->holders.fetch_add(1, std::memory_order_relaxed);
  }
  SString_t(SString_t&& other) noexcept : m_buffer(std::exchange(other.m_buffer, nullptr)) {}

  SString_t& operator=(SString_t other) noexcept {
    std::swap(m_buffer, other.m_buffer);
    return *this;
  }

  ~SString_t() {
    if (m_buffer) Release(m_buffer);
  }

  // Reading. Sizes and positions count code units. `data()` is never null and ends in a null.
  std::size_t size() const { return m_buffer ? m_buffer->size : 0; }
  bool empty() const { return size() == 0; }
  std::size_t capacity() const { return m_buffer ? m_buffer->capacity : 0; }
  const Char* data() const { return m_buffer ? m_buffer->text() : &kTerminator; }
  const Char* c_str() const { return data(); }
  const Char* begin() const { return data(); }
  const Char* end() const { return data() + size(); }
  Char operator[](std::size_t position) const { return data()[position]; }
  View view() const { return View(data(), size()); }
  operator View() const { return view(); }

  std::size_t getNChars() const { return size(); }
  Char getAt(std::size_t position) const { return position < size() ? data()[position] : Char(); }

  // Searching, for a text or for one code unit.
  std::size_t find(const auto& what, std::size_t from = 0) const { return view().find(what, from); }
  std::size_t rfind(const auto& what, std::size_t from = npos) const {
    return view().rfind(what, from);
  }
  bool contains(const auto& what) const { return find(what) != npos; }
  bool starts_with(const auto& what) const { return view().starts_with(what); }
  bool ends_with(const auto& what) const { return view().ends_with(what); }

  // Derived texts. A position past the end gives the empty text; white space is that of ASCII.
  [[nodiscard]] SString_t substr(std::size_t position, std::size_t count = npos) const;
  [[nodiscard]] SString_t trimmed() const;
  [[nodiscard]] SString_t lowerCased() const;
  [[nodiscard]] SString_t upperCased() const;

  // Comparing. The operators and `compareFast` go by code unit.
  int compareFast(Text other) const { return view().compare(other); }
  int compareNoCase(Text other) const { return CompareNoCase(view(), other); }
  bool equalsNoCase(Text other) const { return compareNoCase(other) == 0; }
  bool operator==(const TextOf<Char> auto& other) const { return view() == View(Text(other)); }
  std::strong_ordering operator<=>(const TextOf<Char> auto& other) const {
    return compareFast(other) <=> 0;
  }

  // Takes the text of the other width. Returns false, and leaves this string empty, for malformed
  // UTF-8 or a lone surrogate.
  bool copyFrom(TextView<OtherChar> text);

  // Appends text of the other width, one unit for one. A unit that no byte can hold becomes "?".
  SString_t& concatFromAsciiCharacters(TextView<OtherChar> text) {
    if (text.empty()) return *this;
    return appendInPlace(text.size(), [text](Char* out) {
      for (const std::make_unsigned_t<OtherChar> unit : text) {
        *out++ = static_cast<Char>(unit >> 8 ? '?' : unit);
      }
      return out;
    });
  }

  void clear() { *this = SString_t(); }
  void truncate(std::size_t count);
  void reserve(std::size_t capacity);

  SString_t& append(Text text) {
    if (HasRoomFor(text.size())) {
      SetEnd(Tail() + text.copy(Tail(), text.size()));
    } else if (!text.empty()) {
      Grow(text.size(), text);
    }
    return *this;
  }

  SString_t& append(Char unit) {
    return appendInPlace(1, [unit](Char* out) { return *out = unit, out + 1; });
  }

  // Calls `write` with room for `atMost` units at the end of the text; it returns where it stopped.
  // It must not read this string.
  SString_t& appendInPlace(std::size_t atMost, auto write) {
    if (!HasRoomFor(atMost)) Grow(atMost, {});
    SetEnd(write(Tail()));
    return *this;
  }

  // Appends a character, a number in decimal, or a text of either width (with U+FFFD for what
  // cannot be converted).
  template <class T>
  SString_t& operator<<(const T& value) & {
    if constexpr (TextOf<T, Char>) {
      append(Text(value));
    } else if constexpr (TextOf<T, OtherChar>) {
      AppendConverted(value);
    } else if constexpr (std::is_same_v<T, Char> || std::is_same_v<T, char>) {
      // A byte is the unit of its number, as `concatFromAsciiCharacters` takes it.
      append(static_cast<Char>(static_cast<std::make_unsigned_t<T>>(value)));
    } else if constexpr (std::is_floating_point_v<T>) {
      AppendNumber(static_cast<double>(value));
    } else {
      static_assert(std::is_integral_v<T> && !std::is_same_v<T, OtherChar>);
      AppendNumber(std::conditional_t<std::is_signed_v<T>, std::int64_t, std::uint64_t>{value});
    }
    return *this;
  }
  SString_t operator<<(const auto& value) && { return std::move(*this << value); }

  SString_t& operator+=(Text text) { return append(text); }
  SString_t& operator+=(Char unit) { return append(unit); }
  friend SString_t operator+(SString_t left, Text right) { return std::move(left += right); }
  friend SString_t operator+(SString_t left, Char right) { return std::move(left += right); }

 private:
  static constexpr Char kTerminator = 0;

  // Set in the holders of a buffer that lies in a home's room, so that no change ever finds it held
  // by one string alone and writes to it in place.
  static constexpr std::size_t kInRoom = std::size_t{1} << 63;

  static Buffer* Allocate(View text, std::size_t capacity);
  static void Release(Buffer* buffer) noexcept;

  bool HasRoomFor(std::size_t count) const {
    return m_buffer && m_buffer->capacity - m_buffer->size >= count &&
           m_buffer->holders.load(std::memory_order_acquire) == 1;
  }
  Char* Tail() { return m_buffer->text() + m_buffer->size; }
  void SetEnd(Char* end) {
    m_buffer->size = static_cast<std::size_t>(end - m_buffer->text());
    *end = 0;
  }

  // Moves to a buffer of its own with room for `count` more units, and appends `text` there.
  void Grow(std::size_t count, View text);

  bool AppendConverted(TextView<OtherChar> text);
  void AppendNumber(std::int64_t number);
  void AppendNumber(std::uint64_t number);
  void AppendNumber(double number);

  Buffer* m_buffer = nullptr;
};

extern template class SString_t<char>;
extern template class SString_t<char16_t>;

using SWCharString = SString_t<char16_t>;
using SAsciiString = SString_t<char>;
using SAnsiString = SString_t<char>;

// Wide text that keeps its spelling but ignores case when it is the left side of a comparison, and
// so as a key.
class SWCharStringCI : public SWCharString {
 public:
  using SWCharString::SWCharString;
  SWCharStringCI() = default;
  SWCharStringCI(SWCharString text) : SWCharString(std::move(text)) {}

  bool operator==(const TextOf<char16_t> auto& other) const { return equalsNoCase(other); }
  std::weak_ordering operator<=>(const TextOf<char16_t> auto& other) const {
    return compareNoCase(other) <=> 0;
  }
};

// The text in the other width, or "?" if it is malformed.
VEK_API SWCharString ToSWCharString(NarrowText text);
VEK_API SAnsiString ToSAnsiString(WideText text);

// The text without ASCII white space at either end.
VEK_API std::string_view Trim(NarrowText text);
VEK_API std::u16string_view Trim(WideText text);

}  // namespace Nimbra500

template <class Char>
struct std::hash<Nimbra500::SString_t<Char>> : std::hash<std::basic_string_view<Char>> {};
