#pragma once

#include <gmock/gmock.h>

#include <initializer_list>
#include <variant>

#include "idl/VEKi.h"
#include "platform/base/resources.h"
#include "support/captured_log.h"
#include "veklibhelper/client_exception_mapper.h"

namespace Veklibhelper500 {

using Nimbra500::SResManager;
using Nimbra500::SWCharString;

inline constexpr std::int32_t kPlain = 100;
inline constexpr std::int32_t kWrap = 101;
inline constexpr std::int32_t kPair = 102;
inline constexpr std::uint32_t kGerman = 0x407;

// Gives the three ids above their texts, and captures the log.
class ErrorsTest : public testing::Test {
 protected:
  ErrorsTest() {
    SResManager::Override(kPlain, u"plain");
    SResManager::Override(kPlain, u"schlicht", kGerman);
    SResManager::Override(kWrap, u"(%1)");
    SResManager::Override(kPair, u"%2 after %1");
  }
  ~ErrorsTest() override {
    SResManager::Terminate();
    GenericClientException::SetExceptionLocale(0x409);
  }

  CapturedLog log;
};

using Id = VEK_message_id;
using Entry = std::variant<Id, const char16_t*>;

inline VEK_vek_abuse Refusal(const std::vector<Entry>& entries, std::int16_t code = 3) {
  VEK_vek_abuse refusal;
  refusal.errCode = code;
  for (const Entry& entry : entries) {
    if (const Id* id = std::get_if<Id>(&entry)) {
      refusal.messages.append().msgId(*id);
    } else {
      refusal.messages.append().msgString(std::get<const char16_t*>(entry));
    }
  }
  return refusal;
}

inline GenericClientException Mapped(const CORBA_Exception& exception) {
  GenericClientException mapped;
  MapCaughtException(exception, "x.cpp", 12, mapped);
  return mapped;
}

inline std::uint32_t CodeOf(const GenericClientException& exception) {
  return static_cast<std::uint32_t>(exception.get_ErrorCode());
}

inline SupplErrorInfo BatchOf(std::initializer_list<PLong> failedItems) {
  SupplErrorInfo::ErrInfoBatch batch;
  batch.m_failedItems = failedItems;
  SupplErrorInfo info;
  info.set_BatchError(batch);
  return info;
}

}  // namespace Veklibhelper500
