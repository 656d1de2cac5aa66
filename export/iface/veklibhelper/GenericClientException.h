#pragma once

#include <atomic>
#include <cstdint>

#include "platform/base/containers.h"
#include "platform/base/export.h"
#include "platform/base/string.h"
#include "platform/broker/exception.h"
#include "veklibhelper/suppl_error_info.h"

namespace Veklibhelper500 {

// The error that client code reports: an HRESULT, messages for users, and a detail text for logs.
// Messages are kept as resource ids with arguments and become text only when asked for. It is a
// value with deep copies, for one thread at a time. A null text is the empty text.
class VEK_API GenericClientException {
 public:
  struct message_id {
    std::uint32_t msgId = 0;
    std::uint32_t num_strings = 0;  // Counts as 0 when its top bit is set.
  };

  enum message_type : std::uint32_t { mt_id = 0, mt_string = 1 };

  // An entry of a message list. Each id is followed by its `num_strings` arguments; an argument is
  // a string, or another id with its own arguments. Misuse is reported as an assertion.
  class VEK_API message_union {
   public:
    message_union() = default;
    message_union(const message_union&) = default;
    message_union& operator=(const message_union& other);

    message_type _d() const;
    void _d(message_type type);

    void msgId(const message_id& id);
    const message_id& msgId() const;
    message_id& msgId();

    void msgString(const Nimbra500::SWCharString& text);
    const Nimbra500::SWCharString& msgString() const;

   private:
    bool _OB_check(message_type type) const;
    void _OB_remove() { _ob_i_ = false; }

    message_id m_id;
    Nimbra500::SWCharString m_string;
    bool _ob_i_ = false;
    message_type _ob_d = mt_id;
  };

  using MessageList = Nimbra500::ZQArray<message_union>;
  using Arguments = Nimbra500::ZQArray<Nimbra500::SWCharString>;

  // Code 0, and the message of an unknown error.
  GenericClientException();

  GenericClientException(std::int32_t code, const MessageList& messages, const char16_t* detail,
                         const SupplErrorInfo& info = {});
  GenericClientException(std::int32_t code, std::uint32_t msgId, const Arguments& args,
                         const char16_t* detail);

  // The code and message of the exception's exact class. These log nothing, unlike the mappers in
  // client_exception_mapper.h.
  explicit GenericClientException(const CORBA_SystemException& exception);

  // An unknown error, after an assertion. They read nothing of the exception, whatever its class.
  explicit GenericClientException(const CORBA_UserException& exception);
  explicit GenericClientException(const CORBA_Exception& exception);

  GenericClientException(const GenericClientException&) = default;
  GenericClientException& operator=(const GenericClientException&) = default;
  virtual ~GenericClientException();

  std::int32_t get_ErrorCode() const { return m_ErrorCode; }
  void set_ErrorCode(std::int32_t code) { m_ErrorCode = code; }

  const MessageList& get_messages() const { return m_messages; }
  void add_Message(std::uint32_t msgId, const Arguments& args);
  void clear_Message() { m_messages.clear(); }

  // Every message in the exception locale, each followed by a line break.
  Nimbra500::SWCharString get_Reason() const;

  Nimbra500::SWCharString get_Detail() const { return m_Detail; }

  // Puts `text` and a line break in front of the detail.
  void add_Detail(const char16_t* text);

  // These copy as much as fits in `size` units, and always terminate it.
  void get_Reason(char16_t* buffer, std::uint32_t size) const;
  void get_Detail(char16_t* buffer, std::uint32_t size) const;

  const SupplErrorInfo& get_SupplErrInfo() const { return m_SupplErrInfo; }
  void set_SupplErrInfo(const SupplErrorInfo& info) { m_SupplErrInfo = info; }

  // The Windows locale id of all texts formatted from now on, by any thread. It starts as 0x409.
  static std::uint32_t GetExceptionLocale();
  static void SetExceptionLocale(std::uint32_t locale);

 private:
  static std::atomic<std::uint32_t> m_ExceptionLocale;

  std::int32_t m_ErrorCode = 0;
  MessageList m_messages;
  Nimbra500::SWCharString m_Detail;
  SupplErrorInfo m_SupplErrInfo;
};

}  // namespace Veklibhelper500
