/*
 * Turns a format and its arguments into text. FillPlaceholders copies the format up to each
 * percent sign, TakePlaceholder parses what follows, and AppendArgument writes the chosen
 * argument. The argument's own type decides its text; of the conversion letters only x and X make
 * a difference.
 */
#include "platform/base/format.h"

#include <charconv>
#include <optional>

#include "platform/base/number_text.h"

namespace Nimbra500 {
namespace {

struct Placeholder {
  std::optional<std::size_t> index;  // None takes the next argument.
  char conversion = 's';
  std::size_t width = 0;  // Filled with zeros.
};

SAnsiString HexDigits(std::uint64_t bits) { return SAnsiStringConv::ToString(bits, 16); }

// Removes up to two leading digits and returns their value.
std::size_t TakeNumber(std::string_view& text) {
  // Without a leading digit from_chars stops at the start, so nothing is removed and the result is
  // 0.
  std::size_t number = 0;
  const std::string_view digits = text.substr(0, 2);
  text.remove_prefix(std::from_chars(digits.begin(), digits.end(), number).ptr - digits.begin());
  return number;
}

// Removes the placeholder that `text`, which follows a percent sign, starts with.
std::optional<Placeholder> TakePlaceholder(std::string_view& text) {
  if (text.empty()) return std::nullopt;
  // Arguments are named from 1 and indexed from 0. Any non-zero digit names one, so "%5d" is the
  // fifth argument followed by a literal "d".
  if (text[0] >= '1' && text[0] <= '9') return Placeholder{.index = TakeNumber(text) - 1};

  Placeholder placeholder;
  // Parsing works on a copy, so on failure `text` is unchanged and the caller can go on from the
  // same place.
  std::string_view rest = text;
  if (rest[0] == '0') {
    rest.remove_prefix(1);
    placeholder.width = TakeNumber(rest);
  }
  // Skips a length prefix: "I64d" and "lld" both arrive at "d". If nothing but prefix letters
  // remain, the search gives npos, which the next test refuses.
  const std::size_t end = rest.starts_with("I64") ? 3 : rest.find_first_not_of("hlz");
  if (end >= rest.size() || std::string_view("sScdiuxXpfg").find(rest[end]) == rest.npos) {
    return std::nullopt;
  }
  placeholder.conversion = rest[end];
  text = rest.substr(end + 1);
  return placeholder;
}

void AppendArgument(SAnsiString& out, const Placeholder& placeholder,
                    const STraceParameter& argument) {
  const SAnsiString text = placeholder.conversion == 'x'   ? argument.ToHexString()
                           : placeholder.conversion == 'X' ? argument.ToHexString().upperCased()
                                                           : argument.ToString();
  // The width is a minimum: 42 under "%04x" gives "002a", and longer text is not cut.
  for (std::size_t size = text.size(); size < placeholder.width; ++size) out << '0';
  out << text;
}

}  // namespace

SAnsiString STraceParameter::ToString() const {
  return std::visit(
      []<class T>(const T& value) {
        if constexpr (std::is_same_v<T, Integer>) {
          // Signed values were widened to 64 bits with their sign, so the cast back restores a
          // negative number.
          return value.isSigned ? SAnsiString() << static_cast<std::int64_t>(value.bits)
                                : SAnsiString() << value.bits;
        } else if constexpr (std::is_pointer_v<T>) {
          return "0x" + HexDigits(reinterpret_cast<std::uintptr_t>(value));
        } else {
          return SAnsiString() << value;
        }
      },
      m_value);
}

SAnsiString STraceParameter::ToHexString() const {
  const auto* integer = std::get_if<Integer>(&m_value);
  if (!integer) return ToString();
  // Drops the bits that widening added: an 8-bit -1 is held as 64 ones, and the mask 0xff brings
  // it back to "ff". With eight bytes the shift is 0.
  return HexDigits(integer->bits & (~std::uint64_t{0} >> (64 - 8 * integer->bytes)));
}

SAnsiString FillPlaceholders(NarrowText format, std::span<const STraceParameter> arguments) {
  SAnsiString out;
  std::size_t next = 0;
  for (std::size_t mark; (mark = format.find('%')) != format.npos;) {
    out << format.substr(0, mark);
    format.remove_prefix(mark + 1);
    if (const auto placeholder = TakePlaceholder(format)) {
      // A named argument does not advance the count, so "%2 %s" writes the second argument and
      // then the first.
      const std::size_t index = placeholder->index ? *placeholder->index : next++;
      if (index < arguments.size()) AppendArgument(out, *placeholder, arguments[index]);
    } else {
      // Of "%%" one sign is written and the other dropped; an unknown "%q" stays as it is.
      out << '%';
      if (format.starts_with('%')) format.remove_prefix(1);
    }
  }
  return out << format;
}

}  // namespace Nimbra500
