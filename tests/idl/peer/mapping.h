#pragma once

// Lets one source be compiled against our generated code or, with STOCK_MAPPING, against what
// omniidl's own C++ back end makes of the same IDL. The two then share no generated line.

#include <string>
#include <string_view>
#include <vector>

#ifdef STOCK_MAPPING

#include "Pinger.hh"
#include "VEKcc.hh"
#include "VEKi.hh"
#include "VEKs.hh"

#define IN_CORBA(name) CORBA::name
#define IN_VEK(name) VEK::name
#define IN_MODULE(module, name) VEK::module::name
#define OUT_OF_VEK(name) VEK::name##_out
#define OUT_OF_MODULE(module, name) VEK::module::name##_out
#define TYPE_CODE(module, name) VEK::module::_tc_##name
#define NESTED_TYPE_CODE(module, interface, name) VEK::module::interface::_tc_##name
#define SKELETON(module, name) POA_VEK::module::name

namespace peer {

using EventSkeleton = POA_VEK::VEKEvent;
using PingerSkeleton = POA_PingerEx;

inline const auto& kAbuseType = VEK::_tc_vek_abuse;

inline CORBA::ORB_ptr Orb() {
  static const CORBA::ORB_ptr orb = [] {
    int argc = 0;
    const char* options[][2] = {{"endPoint", "giop:tcp:127.0.0.1:"},
                                {"giopMaxMsgSize", "268435456"},
                                {"traceLevel", "0"},
                                {nullptr, nullptr}};
    CORBA::ORB_ptr made = CORBA::ORB_init(argc, nullptr, "omniORB4", options);
    CORBA::Object_var root = made->resolve_initial_references("RootPOA");
    PortableServer::POA_var adapter = PortableServer::POA::_narrow(root);
    PortableServer::POAManager_var(adapter->the_POAManager())->activate();
    return made;
  }();
  return orb;
}

// A reference to a new servant, which lives until the process ends.
template <class Servant>
auto Publish() {
  Orb();
  return (new Servant)->_this();
}

template <class T>
std::vector<unsigned char> Encode(const T& value) {
  cdrMemoryStream stream(0, true);
  value >>= stream;
  const auto* octets = static_cast<const unsigned char*>(stream.bufPtr());
  return {octets, octets + stream.bufSize()};
}

}  // namespace peer

#else

#include "idl/Pinger_skel.h"
#include "idl/VEK_skel.h"
#include "idl/VEKcc_skel.h"
#include "idl/VEKi_skel.h"
#include "idl/VEKs_skel.h"
#include "platform/broker/orb.h"

#define IN_CORBA(name) CORBA_##name
#define IN_VEK(name) VEK_##name
#define IN_MODULE(module, name) VEK_##module##_##name
#define OUT_OF_VEK(name) VEK_##name*&
#define OUT_OF_MODULE(module, name) VEK_##module##_##name*&
#define TYPE_CODE(module, name) _tc_VEK_##module##_##name
#define NESTED_TYPE_CODE(module, interface, name) _tc_VEK_##module##_##interface##_##name
#define SKELETON(module, name) VEK_##module##_##name##_skel

namespace peer {

using EventSkeleton = VEK_VEKEvent_skel;
using PingerSkeleton = PingerEx_skel;

inline const auto& kAbuseType = _tc_VEK_vek_abuse;

inline CORBA_ORB* Orb() {
  static const CORBA_ORB_var orb = [] {
    OBProperties::instance()->setProperty("ooc.boa.host", "127.0.0.1");
    return CORBA_ORB_init();
  }();
  return orb;
}

// A reference to a new servant, which lives until the process ends.
template <class Servant>
Servant* Publish() {
  OBObjVar<Servant> servant = new Servant;
  Orb()->connect(servant);
  return servant._retn();
}

template <class T>
std::vector<unsigned char> Encode(const T& value) {
  OBOutput out;
  OBMarshal(value, out);
  return {out.Octets().begin(), out.Octets().end()};
}

}  // namespace peer

#endif

namespace peer {

using WChar = IN_CORBA(WChar);
using WideText = IN_CORBA(WString_var);

// One character for each UTF-16 unit, however wide the mapping's characters are.
inline std::basic_string<WChar> WideString(std::u16string_view text) {
  return {text.begin(), text.end()};
}

// The same as a new text, for a holder or a caller to adopt.
inline WChar* Wide(std::u16string_view text) {
  return IN_CORBA(wstring_dup)(WideString(text).c_str());
}

}  // namespace peer
