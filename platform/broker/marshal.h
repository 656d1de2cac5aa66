#pragma once

// OBMarshal(value, out) and OBUnmarshal(value, in) exist for every IDL type. A null text raises
// CORBA_BAD_PARAM and malformed data CORBA_MARSHAL; a value whose reading failed is safe to
// destroy. Sequences, enumerations and exceptions need no generated code. For a record:
//
//   struct Pair { CORBA_WString_var name; CORBA_Long flag{}; };
//   void OBMarshal(const Pair& v, OBOutput& out) { OBMarshalFields(out, v.name, v.flag); }
//   void OBUnmarshal(Pair& v, OBInput& in) { OBUnmarshalFields(in, v.name, v.flag); }

#include <string_view>

#include "platform/broker/cursor.h"
#include "platform/broker/exception.h"
#include "platform/broker/sequence.h"
#include "platform/broker/text.h"

template <OBNumber T>
void OBMarshal(T value, OBOutput& out) {
  out.Write(value);
}
template <OBNumber T>
void OBUnmarshal(T& value, OBInput& in) {
  value = in.Read<T>();
}

// A template, so that no pointer converts to it.
template <std::same_as<bool> T>
void OBMarshal(T value, OBOutput& out) {
  out.Write<CORBA_Octet>(value);
}
inline void OBUnmarshal(bool& value, OBInput& in) { value = in.Read<CORBA_Octet>() != 0; }

// Narrow text travels byte for byte. Wide text is UTF-16: it is written in the local order behind a
// byte-order mark (the empty text as a bare zero length), and read in either order.
VEK_API void OBMarshal(const char* text, OBOutput& out);
VEK_API void OBMarshal(std::string_view text, OBOutput& out);
VEK_API void OBMarshal(const CORBA_WChar* text, OBOutput& out);
VEK_API void OBMarshal(std::u16string_view text, OBOutput& out);
VEK_API void OBUnmarshal(CORBA_String_var& text, OBInput& in);
VEK_API void OBUnmarshal(CORBA_WString_var& text, OBInput& in);

// The repository id, then the members. The reader drops the id.
VEK_API void OBMarshal(const CORBA_UserException& exception, OBOutput& out);
VEK_API void OBUnmarshal(CORBA_UserException& exception, OBInput& in);

template <class T>
void OBMarshal(const OBSequence<T>& sequence, OBOutput& out) {
  out.Write(sequence.length());
  if constexpr (OBNumber<T>) {
    out.WriteOctets(sequence.data(), sequence.length() * sizeof(T), sizeof(T));
  } else {
    for (const T& element : sequence) OBMarshal(element, out);
  }
}

template <class T>
void OBUnmarshal(OBSequence<T>& sequence, OBInput& in) {
  constexpr CORBA_ULong kStep = OBInput::kTrustedSize / sizeof(T);
  const CORBA_ULong count = in.ReadCount(OBNumber<T> ? sizeof(T) : 1);
  sequence.length(0);
  sequence.reserve(std::min(count, kStep));
  if constexpr (OBNumber<T>) {
    for (CORBA_ULong done = 0; done < count; done = sequence.length()) {
      sequence.length(done + std::min(count - done, kStep));
      in.ReadOctets(sequence.data() + done, (sequence.length() - done) * sizeof(T), sizeof(T));
    }
    if (sizeof(T) > 1 && in.Swaps()) {
      for (T& element : sequence) OBInput::Reverse(&element, sizeof element);
    }
  } else {
    while (sequence.length() < count) OBUnmarshal(sequence.append(), in);
  }
}

template <class... Fields>
void OBMarshalFields([[maybe_unused]] OBOutput& out, const Fields&... fields) {
  (OBMarshal(fields, out), ...);
}

template <class... Fields>
void OBUnmarshalFields([[maybe_unused]] OBInput& in, Fields&... fields) {
  (OBUnmarshal(fields, in), ...);
}

// Adds to `count` the octets, padding included, that `value` takes when written at that offset.
template <class T>
void OBMarshalCount(const T& value, CORBA_ULong& count) {
  OBOutput out(count);
  OBMarshal(value, out);
  count += static_cast<CORBA_ULong>(out.Octets().size());
}
