#pragma once

// The functions of the name-service client, a module that is loaded at run time. Nobody links it:
// these declarations give the types of the pointers that are looked up in it.
//
// The server is any standard CosNaming service, such as omniNames. Its URI is "host" or "host:port"
// (2809 by default); a SOCKS route in front is ignored. Contexts lie directly below the root and
// have dotted ids, in which case does not count: "site.a" is part of "site". The empty id is the
// root itself. The server speaks plain IIOP, which a process on SSL may call if it is "mixed".
//
// A handle serves one thread at a time. It connects on demand, so it outlasts a restart of the
// server, and no remote call takes more than 5 seconds. No function throws: a failure gives zero or
// false, and NS_GetLastError tells why.

#include <cstdint>

#include "cosnaming/nskey.h"
#include "platform/base/export.h"
#include "platform/broker/orb.h"

enum NS_ErrorCode : std::int32_t {
  NS_NoError = 0,
  NS_UnexpectedError = 1,
  NS_AlreadyBound = 33,
  NS_NotFound = 34,
  NS_InvalidName = 35,
  NS_CannotProceed = 37,
  NS_CannotConnect = 47,
  NS_InvalidAddress = 48,
};

// One find of NS_FindNSItems.
struct Naming_Context_Info {
  ID_Kind_Struct key;
  std::int32_t reserved = 0;
  bool isContext = false;  // Not a server's object: a search for servers skips it.
  CORBA_Object_var object;
};

static_assert(sizeof(Naming_Context_Info) == 2576);

extern "C" {

// Makes a handle and checks that the server answers. The handle is set even if it does not, and has
// to be ended either way. Servers and clients are served alike.
VEK_API std::int32_t NS_InitNameService(CORBA_ORB_var orb, void** handle, const char16_t* uri,
                                        bool forServer);

// A handle to the same server, for another thread.
VEK_API void* NS_DuplicateNameService(void* handle);

// Points the handle at `uri` and checks that the server answers.
VEK_API std::int32_t NS_Reconnect(void* handle, const char16_t* uri);

// Either ends a handle and sets it to null. Its duplicates, and what was registered, stay.
VEK_API std::int32_t NS_TermNameService(void** handle);
VEK_API void NS_ReleaseNameService(void** handle);

// The outcome of the handle's latest call. The text is cut to fit, and terminated.
VEK_API std::int32_t NS_GetLastError(void* handle, NS_ErrorCode* code, char16_t* text,
                                     std::uint32_t capacity);

// Binds the object, making the parent context if it is missing. An entry whose object is dead is
// replaced, and one for this very object is a success. One whose object neither answers nor refuses
// stays, with NS_CannotProceed: the caller may try again. An object on SSL that refuses this
// process counts as alive while its port is open.
VEK_API std::int32_t NS_Register(void* handle, const ID_Kind_Struct& parent,
                                 const ID_Kind_Struct& key, CORBA_Object_var object);
VEK_API std::int32_t NS_Unregister(void* handle, const ID_Kind_Struct& parent,
                                   const ID_Kind_Struct& key);

// Finds the entries that match `pattern` in the contexts that match `context` and in their parts,
// ordered by id. An entry of a part has the rest of that part's id in front: "x" of "site.a" is
// "a.x" under "site". Both keys are patterns that ignore case: "%" is any text, "_" any character,
// and "[c]" the character c itself. On success `*items` is set, even for no finds; the caller gives
// it to NS_Release, which sets it to null.
VEK_API std::int32_t NS_FindNSItems(void* handle, const ID_Kind_Struct& context,
                                    const ID_Kind_Struct& pattern, Naming_Context_Info** items,
                                    std::uint32_t* count);
VEK_API void NS_Release(Naming_Context_Info** items);

// Whether the object answers that it exists.
VEK_API bool NS_CheckValidity(void* handle, CORBA_Object_var object);

// A name server stands for one central server, "host:port", and for its cluster, "@host:port". Both
// fail if the server does not answer or the name does not fit.
VEK_API bool NS_GetDXNName(void* handle, char16_t* name, std::uint32_t capacity);
VEK_API bool NS_GetClusterName(void* handle, char16_t* name, std::uint32_t capacity);

}  // extern "C"
