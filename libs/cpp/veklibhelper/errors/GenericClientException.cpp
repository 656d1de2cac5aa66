/*
 * Holds an error on its way to a client: a code, a list of messages, a detail text and
 * supplementary information. The message list is flat: an id entry carries the number of its
 * arguments, and that many text entries follow it. `add_Message` writes this layout, and
 * `get_Reason` walks it to build one line of text per message. The entries are tagged unions that
 * assert when the member asked for is not the one set.
 */
#include "veklibhelper/GenericClientException.h"

#include <utility>

#include "platform/base/trace.h"
#include "veklibhelper/errors/message_formatter.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

constexpr char kTraceSource[] = "GenericClientException";

constexpr std::uint32_t kUnknownErrorText = 48133;

void CopyToBuffer(const SWCharString& text, char16_t* buffer, std::uint32_t size) {
  // Evaluated on its own line so that a null buffer and a zero size are both reported when both
  // occur.
  const bool hasBuffer = VEK_ASSERT(buffer, ReportedAs("buffer != NULL"));
  // Leaves room for the terminator and cuts longer text: with size 5, "abcdefg" becomes "abcd" and
  // the null goes to index 4. Size 1 gives an empty string. Size 0 must not get this far, because
  // `size - 1` would wrap.
  if (VEK_ASSERT(size > 0) && hasBuffer) buffer[text.view().copy(buffer, size - 1)] = u'\0';
}

}  // namespace

auto GenericClientException::message_union::operator=(const message_union& other)
    -> message_union& {
  // Without this test, a self-assignment would remove the value before it is copied.
  if (this == &other) return *this;
  _OB_remove();
  // An unset source has no value to copy, so the assignment ends with the removal.
  if (other._ob_i_) {
    m_id = other.m_id;
    m_string = other.m_string;
    _ob_d = other._ob_d;
    _ob_i_ = true;
  }
  return *this;
}

auto GenericClientException::message_union::_d() const -> message_type {
  VEK_ASSERT(_ob_i_);
  return _ob_d;
}

// The type may only be set to the one already in force, as for IDL unions. To switch members, use
// `msgId` or `msgString`, which set value and type together.
void GenericClientException::message_union::_d(message_type type) {
  VEK_ASSERT(_OB_check(type) && _ob_i_, ReportedAs("_OB_check(_ob_d)"));
  _ob_d = type;
}

void GenericClientException::message_union::msgId(const message_id& id) {
  m_id = id;
  _ob_d = mt_id;
  _ob_i_ = true;
}

auto GenericClientException::message_union::msgId() const -> const message_id& {
  VEK_ASSERT(_OB_check(mt_id) && _ob_i_, ReportedAs("_OB_check((message_type)0)"));
  return m_id;
}

auto GenericClientException::message_union::msgId() -> message_id& {
  // The cast is sound because `*this` is not const here; the const overload does the checking.
  return const_cast<message_id&>(std::as_const(*this).msgId());
}

void GenericClientException::message_union::msgString(const SWCharString& text) {
  m_string = text;
  _ob_d = mt_string;
  _ob_i_ = true;
}

const SWCharString& GenericClientException::message_union::msgString() const {
  VEK_ASSERT(_OB_check(mt_string) && _ob_i_, ReportedAs("_OB_check((message_type)1)"));
  return m_string;
}

bool GenericClientException::message_union::_OB_check(message_type type) const {
  return _d() == type;
}

// One locale for the whole process, atomic because threads may read it while another sets it.
// `constinit` gives it its value before dynamic initialisation, so an exception built by a static
// initialiser can already use it.
constinit std::atomic<std::uint32_t> GenericClientException::m_ExceptionLocale = 0x409;

// Starts with a general text, so that the reason is not empty if nothing else is filled in.
GenericClientException::GenericClientException() { add_Message(kUnknownErrorText, {}); }

GenericClientException::GenericClientException(std::int32_t code, const MessageList& messages,
                                               const char16_t* detail, const SupplErrorInfo& info)
    : m_ErrorCode(code), m_messages(messages), m_Detail(detail), m_SupplErrInfo(info) {}

GenericClientException::GenericClientException(std::int32_t code, std::uint32_t msgId,
                                               const Arguments& args, const char16_t* detail)
    : m_ErrorCode(code), m_Detail(detail) {
  add_Message(msgId, args);
}

GenericClientException::~GenericClientException() = default;

void GenericClientException::add_Message(std::uint32_t msgId, const Arguments& args) {
  // The count lets a reader find where the next message starts. Two arguments give three entries:
  // the id with count 2, then the two texts.
  m_messages.emplace_back().msgId({msgId, static_cast<std::uint32_t>(args.size())});
  for (const SWCharString& argument : args) m_messages.emplace_back().msgString(argument);
}

SWCharString GenericClientException::get_Reason() const {
  const FormatRules rules{kTraceSource, GetExceptionLocale()};
  SWCharString reason;
  for (std::size_t position = 0; position < m_messages.size();) {
    // `FormatMessageAt` moves `position` past the message and its arguments; the loop has no step
    // of its own and relies on that to end.
    reason << FormatMessageAt(m_messages, position, rules) << u'\n';
  }
  return reason;
}

void GenericClientException::add_Detail(const char16_t* text) {
  // New text goes in front: adding "b" to the detail "a" gives "b", a line break, then "a".
  m_Detail = SWCharString(text) << u'\n' << m_Detail;
}

void GenericClientException::get_Reason(char16_t* buffer, std::uint32_t size) const {
  CopyToBuffer(get_Reason(), buffer, size);
}

void GenericClientException::get_Detail(char16_t* buffer, std::uint32_t size) const {
  CopyToBuffer(m_Detail, buffer, size);
}

std::uint32_t GenericClientException::GetExceptionLocale() { return m_ExceptionLocale; }

void GenericClientException::SetExceptionLocale(std::uint32_t locale) {
  m_ExceptionLocale = locale;
}

}  // namespace Veklibhelper500
