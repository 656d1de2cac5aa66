#pragma once

#include <string>
#include <string_view>

#include "platform/broker/marshal.h"

using IOP_ProfileId = CORBA_ULong;
using IOP_ComponentId = CORBA_ULong;

inline constexpr IOP_ProfileId IOP_TAG_INTERNET_IOP = 0;

struct IOP_TaggedProfile {
  IOP_ProfileId tag = 0;
  OBFixSeq<CORBA_Octet> profile_data;
};

// An object reference as it travels. One without profiles is nil.
struct IOP_IOR {
  CORBA_String_var type_id = "";
  OBVarSeq<IOP_TaggedProfile> profiles;
};

VEK_API void OBMarshal(const IOP_TaggedProfile& profile, OBOutput& out);
VEK_API void OBUnmarshal(IOP_TaggedProfile& profile, OBInput& in);
VEK_API void OBMarshal(const IOP_IOR& ior, OBOutput& out);
VEK_API void OBUnmarshal(IOP_IOR& ior, OBInput& in);

// Two hexadecimal digits, of either case, give one octet. Anything else raises CORBA_MARSHAL.
VEK_API OBFixSeq<CORBA_Octet> OBAsciiToOctets(std::string_view digits);
VEK_API std::string OBOctetsToAscii(std::span<const CORBA_Octet> octets);
