#pragma once

// Values to and from their octets on the wire, written in hexadecimal.

#include <gtest/gtest.h>

#include <string>

#include "platform/broker/ior.h"
#include "platform/broker/marshal.h"

// Blanks between the digits are for the reader.
inline OBFixSeq<CORBA_Octet> Octets(std::string hex) {
  std::erase(hex, ' ');
  return OBAsciiToOctets(hex);
}

template <class T>
T Read(const std::string& hex, bool bigEndian = false, OBWideForm form = OBWideForm::kOctets) {
  const OBFixSeq<CORBA_Octet> octets = Octets(hex);
  OBInput in(octets, bigEndian, form);
  T value;
  OBUnmarshal(value, in);
  EXPECT_EQ(in.AtHand(), 0u);
  return value;
}

template <class T>
std::string Written(const T& value, OBWideForm form = OBWideForm::kOctets) {
  OBOutput out(0, form);
  OBMarshal(value, out);
  return OBOctetsToAscii(out.Octets());
}

inline std::string Hex(const std::string& spaced) { return OBOctetsToAscii(Octets(spaced)); }
