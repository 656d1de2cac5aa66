#pragma once

// What stands inside the profiles of an object reference.

#include "platform/broker/ior.h"

class CORBA_Object;

// Names SSL in a protocol policy. A profile with this tag has the body of an IIOP one.
inline constexpr IOP_ProfileId FSSLIOP_TAG_FREESSL_IOP = 0x4653534C;

inline constexpr IOP_ComponentId IOP_TAG_ALTERNATE_IIOP_ADDRESS = 3;

struct IOP_TaggedComponent {
  IOP_ComponentId tag = 0;
  OBFixSeq<CORBA_Octet> component_data;
};

struct IIOP_Version {
  CORBA_Octet major = 1;
  CORBA_Octet minor = 2;
};

struct IIOP_ProfileBody {
  IIOP_Version iiop_version;
  CORBA_String_var host = "";
  CORBA_UShort port = 0;
  OBFixSeq<CORBA_Octet> object_key;
  OBVarSeq<IOP_TaggedComponent> components;  // From version 1.1 on.
};

struct IIOP_ListenPoint {
  CORBA_String_var host = "";
  CORBA_UShort port = 0;
};

VEK_API void OBUnmarshal(IOP_TaggedComponent& component, OBInput& in);
VEK_API void OBUnmarshal(IIOP_ProfileBody& body, OBInput& in);
VEK_API void OBUnmarshal(IIOP_ListenPoint& point, OBInput& in);

// The SSL addresses that the profile's components name. A server of this broker that listens for
// SSL alone writes an IIOP profile with port 0 and these. Malformed components raise CORBA_MARSHAL.
VEK_API OBVarSeq<IIOP_ListenPoint> OBSslListenPoints(const IIOP_ProfileBody& body);

// Those of all the profiles of a reference. The question connects a servant.
VEK_API OBVarSeq<IIOP_ListenPoint> OBSslListenPoints(const CORBA_Object& object);

// The address family that a code in a profile stands for: 2 (IPv4), 23 (IPv6) or 0 (either).
constexpr CORBA_UShort OBFamilyCodeToFamily(CORBA_UShort code) {
  return code == 2 || code == 23 ? code : 0;
}
