#pragma once

// The fixed names of services and of kinds of servers. They are constants, usable before `main`.
// Peers know these texts, so even those that look mistaken must stay.

#include "platform/base/export.h"

namespace Veklibhelper500 {

#define VEK_NAME_MEMBER(member, text) static constexpr const char16_t* member = text;

// What a factory's `newService` takes, and what services are registered under.
struct VEK_API NativeChar_Services {
#define VEK_SERVICE VEK_NAME_MEMBER
#define VEK_NATIVE_SERVICE VEK_NAME_MEMBER
#define VEK_IDL_SERVICE(member, text)
#include "veklibhelper/service_names.inc"
};

// Most of the same names, in the character type of the interface definitions.
struct VEK_API VEK_Char_Services {
#define VEK_SERVICE VEK_NAME_MEMBER
#define VEK_NATIVE_SERVICE(member, text)
#define VEK_IDL_SERVICE VEK_NAME_MEMBER
#include "veklibhelper/service_names.inc"
};

#undef VEK_NAME_MEMBER

struct VEK_API AnsiChar_Services {
  static constexpr const char* GLT_ServiceName = "info-glt";
};

// The kind in a name-service key, in a request to an IOR port and in a server specification.
struct VEK_API ServerKinds {
  static constexpr const char16_t* DXN = u"glt";
  static constexpr const char16_t* JNB = u"jnbserver";
  static constexpr const char16_t* PQNSERVER = u"pqn";
  static constexpr const char16_t* INFO_EVENT_SERVER = u"eventserver";
  static constexpr const char16_t* CACHE_SERVER = u"cacheserver";
  static constexpr const char16_t* FILE_REPOSITORY_SERVER = u"fileserver";
  static constexpr const char16_t* PAGE_SERVER = u"pageserver";
  static constexpr const char16_t* PROCESS_SERVER = u"jobserver";
  static constexpr const char16_t* KIVSERVER = u"kivserver";
  static constexpr const char16_t* JNB21CACHE_SERVER = u"dpscache";
  static constexpr const char16_t* JNB21PROC_SERVER = u"dpsproc";
  static constexpr const char16_t* JNB21CACHE_SERVER_FULLCLIENT = u"dpscacheFullClient";
  static constexpr const char16_t* JNB21PROC_SERVER_FULLCLIENT = u"dpsprocFullClient";
  static constexpr const char16_t* CONNECTION_SERVER = u"CsContainer";
  static constexpr const char16_t* TOLA_SERVER = u"tolaserver";
  static constexpr const char16_t* NAME_SERVICE = u"NameService";
  static constexpr const char16_t* RZK = u"rzk";
  static constexpr const char16_t* UNSPECIFIED = u"";
};

}  // namespace Veklibhelper500
