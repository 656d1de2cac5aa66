#pragma once

#include <cstdint>

#include "platform/base/containers.h"
#include "platform/base/export.h"
#include "platform/base/string.h"
#include "platform/broker/exception.h"

namespace Veklibhelper500 {

// What server location, the service manager and the proxies throw. Decide by `errCode`, show
// `toString` to users, and log `details`.
class VEK_API VEKFrameworkException {
 public:
  enum ErrorCodes : std::int32_t {
    SERVER_EXCEPTION = 0,     // A server refused a request.
    SESSION_FAILURE = 1,      // The session has expired, or could not log on again.
    IOR_FAILURE = 2,          // A server's reference cannot be found or fetched.
    INVALID_PORT = 3,         // In the name of a central server.
    NO_CENTRAL_SERVER = 5,    // None of the cluster answers, or a factory gave no service.
    SERVICE_FAILURE = 6,      // A factory did not list its services.
    NO_SERVER = 9,            // None of the wanted kind can be reached.
    CORBA_SYSTEM_ERROR = 10,  // Communication failed.
    GROUP_INFO_FAILURE = 11,  // The server groups could not be read.
    NULL_SERVICE = 12,        // A factory gave no service, or one of another interface.
    OUT_OF_MEMORY = 13,
    MANUAL_RETRY = 15,        // A proxy leaves it to the caller to repeat the call.
    RECONNECT_FAILED = 16,    // A proxy could not move its service to another server.
    IRRECOVERABLE = 17,       // A proxy met a failure after which it must not retry.
    NO_SERVER_SELECTED = 18,  // A handler chose none of the candidates.
    ALL_SERVERS_DOWN = 19,    // All that host the wanted service.
  };

  using Parameters = Nimbra500::ZQArray<Nimbra500::SWCharString>;

  // `text` is for logs and may be null. Users get the resource `resId`, filled with the parameters.
  VEKFrameworkException(ErrorCodes code, const char16_t* text, std::uint32_t resId,
                        const Parameters& params);

  // The parameters are those before the first null.
  VEKFrameworkException(ErrorCodes code, const char16_t* text, std::uint32_t resId,
                        const char16_t* p1 = nullptr, const char16_t* p2 = nullptr,
                        const char16_t* p3 = nullptr, const char16_t* p4 = nullptr,
                        const char16_t* p5 = nullptr, const char16_t* p6 = nullptr,
                        const char16_t* p7 = nullptr, const char16_t* p8 = nullptr);

  // Maps and logs `caught` as MapCaughtException does. Its reason becomes the first parameter,
  // ahead of those before the first null.
  VEKFrameworkException(ErrorCodes code, const char16_t* text, std::uint32_t resId,
                        const CORBA_Exception& caught, const char16_t* p1 = nullptr,
                        const char16_t* p2 = nullptr, const char16_t* p3 = nullptr,
                        const char* file = "VEKFrameworkException.h", int line = __LINE__);

  // A copy on the heap, which the caller deletes.
  [[nodiscard]] VEKFrameworkException* _clone() const;

  ErrorCodes errCode() const { return m_errCode; }

  // The server's own code if the caught exception was a VEK_vek_abuse, else 0.
  std::int16_t vekErrCode() const { return m_vekErrCode; }

  std::uint32_t getResId() const { return m_resId; }
  const Parameters& getSubstParam() const { return m_substParams; }

  // The resource text in the default locale. The placeholder after the last parameter takes what is
  // known of the caught exception.
  Nimbra500::SWCharString toString() const;

  // The thrower's text, directly followed by what is known of the caught exception.
  Nimbra500::SWCharString details() const;

 private:
  std::uint32_t m_resId;
  ErrorCodes m_errCode;
  std::int16_t m_vekErrCode = 0;
  Nimbra500::SWCharString m_message;
  Parameters m_substParams;
  Nimbra500::SWCharString m_details;
};

}  // namespace Veklibhelper500
