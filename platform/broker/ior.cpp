#include "platform/broker/ior.h"

#include <charconv>

void OBMarshal(const IOP_TaggedProfile& profile, OBOutput& out) {
  OBMarshalFields(out, profile.tag, profile.profile_data);
}

void OBUnmarshal(IOP_TaggedProfile& profile, OBInput& in) {
  OBUnmarshalFields(in, profile.tag, profile.profile_data);
}

void OBMarshal(const IOP_IOR& ior, OBOutput& out) {
  OBMarshalFields(out, ior.type_id, ior.profiles);
}

void OBUnmarshal(IOP_IOR& ior, OBInput& in) { OBUnmarshalFields(in, ior.type_id, ior.profiles); }

OBFixSeq<CORBA_Octet> OBAsciiToOctets(std::string_view digits) {
  if (digits.size() % 2 != 0) OBRaiseMarshal("an odd number of hexadecimal digits");
  OBFixSeq<CORBA_Octet> octets(static_cast<CORBA_ULong>(digits.size() / 2));
  for (; !digits.empty(); digits.remove_prefix(2)) {
    const char* end = digits.data() + 2;
    if (std::from_chars(digits.data(), end, octets.append(), 16).ptr != end) {
      OBRaiseMarshal("not a hexadecimal digit");
    }
  }
  return octets;
}

std::string OBOctetsToAscii(std::span<const CORBA_Octet> octets) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string digits;
  digits.reserve(2 * octets.size());
  for (const CORBA_Octet octet : octets) digits += {kDigits[octet >> 4], kDigits[octet & 15]};
  return digits;
}
