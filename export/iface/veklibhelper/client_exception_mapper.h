#pragma once

// For catch blocks: these turn what a remote call raised into a client exception. `file` and `line`
// are the place of the catch, and go into its detail text.

#include <cstdint>

#include "idl/VEK.h"
#include "platform/base/export.h"
#include "platform/broker/exception.h"
#include "veklibhelper/GenericClientException.h"

namespace Veklibhelper500 {

// The HRESULT of a server's error code. A negative code keeps its upper bits.
VEK_API std::uint32_t Map_Server_ErrorCode(std::int16_t code);

// Each replaces `out` and writes one entry to the event log. The last two give an unknown error,
// even for a VEK_vek_abuse.
VEK_API void MapCORBASystemException(const CORBA_SystemException& exception, const char* file,
                                     int line, GenericClientException& out);
VEK_API void MapCORBAUserException(const CORBA_UserException& exception, const char* file, int line,
                                   GenericClientException& out);
VEK_API void MapCORBAException(const CORBA_Exception& exception, const char* file, int line,
                               GenericClientException& out);

// Replaces `out` with the server's code, messages, details and batch error. Writes no event.
VEK_API void MapServerException(const VEK_vek_abuse& exception, const char* file, int line,
                                GenericClientException& out);

// Calls whichever of the four fits the exception's real class.
VEK_API void MapCaughtException(const CORBA_Exception& exception, const char* file, int line,
                                GenericClientException& out);

// These map in the same way and throw the GenericClientException.
[[noreturn]] VEK_API void MapThrowCORBASystem(const CORBA_SystemException& exception,
                                              const char* file, int line);
[[noreturn]] VEK_API void MapThrowCORBAUser(const CORBA_UserException& exception, const char* file,
                                            int line);
[[noreturn]] VEK_API void MapThrowCORBAException(const CORBA_Exception& exception, const char* file,
                                                 int line);
[[noreturn]] VEK_API void MapThrowServer(const VEK_vek_abuse& exception, const char* file,
                                         int line);

}  // namespace Veklibhelper500
