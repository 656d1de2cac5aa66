#pragma once

#include <cstdint>

#include "platform/base/export.h"
#include "platform/base/string.h"

namespace Veklibhelper500 {

// Why a factory could not be published, or a factory monitor could not start.
class VEK_API QUVASimpleFactoryException {
 public:
  static constexpr std::uint16_t ERR_Unknown = 0;
  static constexpr std::uint16_t ERR_Socket = 1;         // The request port cannot be had.
  static constexpr std::uint16_t ERR_NamingService = 2;  // The client module cannot be loaded.
  static constexpr std::uint16_t ERR_FailBound = 3;      // The name is taken, or not valid.
  static constexpr std::uint16_t ERR_Parameters = 4;     // There is neither a name nor a port.
  static constexpr std::uint16_t ERR_Memory = 5;
  static constexpr std::uint16_t ERR_Threads = 6;

  // `name` says what failed: a factory, a name server's address, or a message.
  QUVASimpleFactoryException(std::uint16_t code, const Nimbra500::SWCharString& name,
                             const Nimbra500::SWCharString& detail);

  std::uint16_t ErrCode() const { return m_code; }

  // For an operator: the name and what the code means. The summary adds the detail.
  virtual Nimbra500::SWCharString toString() const;
  virtual Nimbra500::SWCharString summary() const;

 private:
  std::uint16_t m_code;
  Nimbra500::SWCharString m_name;
  Nimbra500::SWCharString m_detail;
};

}  // namespace Veklibhelper500
