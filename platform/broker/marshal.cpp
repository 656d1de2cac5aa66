#include "platform/broker/marshal.h"

#include <bit>
#include <limits>
#include <string>

namespace {

constexpr CORBA_WChar kByteOrderMark = 0xFEFF;
constexpr CORBA_WChar kSwappedMark = 0xFFFE;

void WriteSize(std::size_t size, OBOutput& out) {
  if (size > std::numeric_limits<CORBA_ULong>::max()) OBRaiseMarshal("the text is too long");
  out.Write(static_cast<CORBA_ULong>(size));
}

template <class Char>
OBTextVar<Char> Allocate(CORBA_ULong length) {
  if constexpr (std::is_same_v<Char, char>) {
    return CORBA_string_alloc(length);
  } else {
    return CORBA_wstring_alloc(length);
  }
}

// Reads a text of `length` units whose first `done` the caller fills in. Room for a long one grows
// as its units arrive.
template <class Char>
OBTextVar<Char> ReadUnits(CORBA_ULong length, CORBA_ULong done, OBInput& in) {
  OBTextVar<Char> text;
  do {
    const std::size_t step = std::max({OBInput::kTrustedSize, in.AtHand(), std::size_t{done} * 3});
    const auto room = static_cast<CORBA_ULong>(std::min<std::size_t>(length, done + step));
    OBTextVar<Char> longer = Allocate<Char>(room);
    if (text.in()) std::copy_n(text.in(), done, longer.inout());
    in.ReadOctets(longer.inout() + done, (room - done) * sizeof(Char));
    text = std::move(longer);
    done = room;
  } while (done < length);
  return text;
}

// The count includes the terminating null, and every unit is in the message's byte order.
void ReadCountedUnits(CORBA_WString_var& text, OBInput& in) {
  const CORBA_ULong count = in.ReadCount(sizeof(CORBA_WChar));
  if (count == 0) OBRaiseMarshal("a wide string has no room for its terminator");
  CORBA_WString_var read = ReadUnits<CORBA_WChar>(count - 1, 0, in);
  if (in.Read<CORBA_UShort>() != 0) OBRaiseMarshal("a wide string is not terminated");
  if (in.Swaps()) {
    for (CORBA_WChar& unit : std::span(read.inout(), count - 1)) OBInput::Reverse(&unit, 2);
  }
  text = std::move(read);
}

}  // namespace

void OBMarshal(const char* text, OBOutput& out) {
  if (!text) OBRaiseBadParam("a null string cannot be sent");
  OBMarshal(std::string_view(text), out);
}

void OBMarshal(std::string_view text, OBOutput& out) {
  WriteSize(text.size() + 1, out);
  out.WriteOctets(text.data(), text.size());
  out.Write('\0');
}

void OBMarshal(const CORBA_WChar* text, OBOutput& out) {
  if (!text) OBRaiseBadParam("a null wide string cannot be sent");
  OBMarshal(std::u16string_view(text), out);
}

void OBMarshal(std::u16string_view text, OBOutput& out) {
  out.NoteWideText();
  switch (out.WideForm()) {
    case OBWideForm::kOctets:
      if (text.empty()) return WriteSize(0, out);
      WriteSize((text.size() + 1) * sizeof(CORBA_WChar), out);
      out.WriteOctets(&kByteOrderMark, sizeof kByteOrderMark);
      return out.WriteOctets(text.data(), text.size() * sizeof(CORBA_WChar));
    case OBWideForm::kUnits:
      WriteSize(text.size() + 1, out);
      out.WriteOctets(text.data(), text.size() * sizeof(CORBA_WChar), sizeof(CORBA_WChar));
      return out.Write<CORBA_UShort>(0);
    case OBWideForm::kNone:
      break;
  }
  OBRaiseMarshal(kOBNoWideText);
}

void OBUnmarshal(CORBA_String_var& text, OBInput& in) {
  const CORBA_ULong size = in.ReadCount(1);
  if (size == 0) OBRaiseMarshal("a string has no room for its terminator");
  CORBA_String_var read = ReadUnits<char>(size - 1, 0, in);
  if (in.Read<char>() != '\0') OBRaiseMarshal("a string is not terminated");
  text = std::move(read);
}

void OBUnmarshal(CORBA_WString_var& text, OBInput& in) {
  if (in.WideForm() == OBWideForm::kNone) OBRaiseMarshal(kOBNoWideText);
  if (in.WideForm() == OBWideForm::kUnits) return ReadCountedUnits(text, in);
  const CORBA_ULong size = in.ReadCount(1);
  if (size % sizeof(CORBA_WChar) != 0) OBRaiseMarshal("a wide string ends in half a unit");
  if (size == 0) {
    text = CORBA_wstring_alloc(0);
    return;
  }

  CORBA_WChar first;
  in.ReadOctets(&first, sizeof first);
  const bool marked = first == kByteOrderMark || first == kSwappedMark;
  const CORBA_ULong length = size / sizeof(CORBA_WChar) - (marked ? 1 : 0);
  text = ReadUnits<CORBA_WChar>(length, marked ? 0 : 1, in);
  if (!marked) text.inout()[0] = first;

  // Without a mark the text is big-endian, whatever the order of its message.
  if (marked ? first == kSwappedMark : std::endian::native == std::endian::little) {
    for (CORBA_WChar& unit : std::span(text.inout(), length)) OBInput::Reverse(&unit, sizeof unit);
  }
}

void OBMarshal(const CORBA_UserException& exception, OBOutput& out) {
  OBMarshal(exception._type_id(), out);
  exception._OB_marshal(out);
}

void OBUnmarshal(CORBA_UserException& exception, OBInput& in) {
  CORBA_String_var id;
  OBUnmarshal(id, in);
  exception._OB_unmarshal(in);
}
