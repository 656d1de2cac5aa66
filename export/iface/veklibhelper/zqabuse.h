#pragma once

#include <cstddef>
#include <cstdint>

#include "idl/VEK.h"
#include "platform/base/export.h"
#include "platform/base/string.h"

namespace Veklibhelper500 {

// How a servant refuses a request. Constructing one with arguments throws, and what is thrown is a
// VEK_vek_abuse, which a handler for `abuse` does not catch:
//
//   abuse("store.cpp", 4096, u"for the log", 35751, name.c_str(), nullptr, nullptr, nullptr);
//
// `file` (any text that says where) and `text` go into the details only. The message is the
// resource `msgId` with the arguments: those before the first null of three, or all of an array, in
// which a null is the empty text. `extra` is copied into `supplErrInfo`. `text` and `extra` may be
// null.
struct VEK_API abuse : VEK_vek_abuse {
  abuse() = default;

  [[noreturn]] abuse(const char* file, std::int16_t code, const char16_t* text, std::int32_t msgId,
                     const char16_t* arg1, const char16_t* arg2, const char16_t* arg3,
                     const CORBA_Any* extra);
  [[noreturn]] abuse(const char* file, std::int16_t code, const char16_t* text, std::int32_t msgId,
                     const char16_t* const* args, std::uint32_t count, const CORBA_Any* extra);
  [[noreturn]] abuse(const char16_t* file, std::int16_t code, const char16_t* text,
                     std::int32_t msgId, const char16_t* arg1, const char16_t* arg2,
                     const char16_t* arg3, const CORBA_Any* extra);
  [[noreturn]] abuse(const char16_t* file, std::int16_t code, const char16_t* text,
                     std::int32_t msgId, const char16_t* const* args, std::uint32_t count,
                     const CORBA_Any* extra);

 protected:
  // How many stand before the first null.
  static std::uint32_t GetNArgs(const char16_t* arg1, const char16_t* arg2, const char16_t* arg3);

  [[noreturn]] void common(const char* file, std::int16_t code, const char16_t* text,
                           std::int32_t msgId, const char16_t* const* args, std::uint32_t count,
                           const CORBA_Any* extra);
  [[noreturn]] void common(const char* file, std::int16_t code, const char16_t* text,
                           std::int32_t msgId, const char16_t* arg1, const char16_t* arg2,
                           const char16_t* arg3, const CORBA_Any* extra);

 private:
  static void* operator new(std::size_t) = delete;
};

// The text, in the default locale, of the message at `index`, which moves past it and its
// arguments. A malformed list is reported as an assertion, and what is missing is the empty text.
VEK_API Nimbra500::SWCharString buildVEKExceptionMsg(const OBVarSeq<VEK_message_union>& messages,
                                                     std::uint32_t& index);

// The text of the first message only.
VEK_API Nimbra500::SWCharString getVEKExceptionMsg(const VEK_vek_abuse& exception);

}  // namespace Veklibhelper500
