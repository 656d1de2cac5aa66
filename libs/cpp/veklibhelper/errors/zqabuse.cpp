/*
 * Raises abuse exceptions and turns the message list that they carry back into text. The
 * constructors all end in `common`, which fills the fields and throws, so constructing an `abuse`
 * never leaves the caller with an object. The list is flat, an id entry with its argument count
 * followed by that many texts, and buildVEKExceptionMsg relies on this order when it reads the
 * list through FormatMessageAt.
 */
#include "veklibhelper/zqabuse.h"

#include <algorithm>
#include <limits>
#include <span>

#include "veklibhelper/errors/message_formatter.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

using Arguments = std::span<const char16_t* const>;

constexpr char kTraceSource[] = "zqabuse";

OBVarSeq<VEK_message_union> MessageOf(std::int32_t msgId, Arguments arguments) {
  OBVarSeq<VEK_message_union> messages;
  messages.append().msgId({msgId, static_cast<std::int16_t>(arguments.size())});
  // A null argument still gets an entry, as empty text, because the count in the id entry must
  // match the entries after it.
  for (const char16_t* argument : arguments) messages.append().msgString(argument ? argument : u"");
  return messages;
}

SWCharString DetailsOf(const char* file, std::int16_t code, WideText text, std::int32_t msgId,
                       Arguments arguments) {
  SWCharString details;
  details << u"VEK_Abuse exception " << code << u" at " << ToSWCharString(file) << u' ' << msgId
          << u" {";
  // The exchange yields the empty separator once and the comma from then on, so message 7 with
  // arguments a and b reads "7 {a, b}".
  const char16_t* separator = u"";
  for (const char16_t* argument : arguments) details << std::exchange(separator, u", ") << argument;
  details << u"}\n";
  if (!text.empty()) details << u"\t..." << text << u'\n';
  return details;
}

}  // namespace

abuse::abuse(const char* file, std::int16_t code, const char16_t* text, std::int32_t msgId,
             const char16_t* arg1, const char16_t* arg2, const char16_t* arg3,
             const CORBA_Any* extra) {
  common(file, code, text, msgId, arg1, arg2, arg3, extra);
}

abuse::abuse(const char* file, std::int16_t code, const char16_t* text, std::int32_t msgId,
             const char16_t* const* args, std::uint32_t count, const CORBA_Any* extra) {
  common(file, code, text, msgId, args, count, extra);
}

abuse::abuse(const char16_t* file, std::int16_t code, const char16_t* text, std::int32_t msgId,
             const char16_t* arg1, const char16_t* arg2, const char16_t* arg3,
             const CORBA_Any* extra) {
  // The converted name is a temporary that lives until the call ends. That is long enough, as
  // `common` only writes it into the details.
  common(ToSAnsiString(file).c_str(), code, text, msgId, arg1, arg2, arg3, extra);
}

abuse::abuse(const char16_t* file, std::int16_t code, const char16_t* text, std::int32_t msgId,
             const char16_t* const* args, std::uint32_t count, const CORBA_Any* extra) {
  common(ToSAnsiString(file).c_str(), code, text, msgId, args, count, extra);
}

std::uint32_t abuse::GetNArgs(const char16_t* arg1, const char16_t* arg2, const char16_t* arg3) {
  // Counting stops at the first null: with arg1 set, arg2 null and arg3 set the result is 1, and
  // arg3 is dropped.
  return !arg1 ? 0 : !arg2 ? 1 : !arg3 ? 2 : 3;
}

void abuse::common(const char* file, std::int16_t code, const char16_t* text, std::int32_t msgId,
                   const char16_t* const* args, std::uint32_t count, const CORBA_Any* extra) {
  // Without an array the count is ignored, and the message has no arguments.
  const Arguments arguments(args, args ? count : 0);
  errCode = code;
  messages = MessageOf(msgId, arguments);
  details = DetailsOf(file, code, text, msgId, arguments).c_str();
  if (extra) supplErrInfo = *extra;
  // The thrown exception is made from this object, so the fields have to be filled before this
  // point.
  throw VEK_vek_abuse(*this);
}

void abuse::common(const char* file, std::int16_t code, const char16_t* text, std::int32_t msgId,
                   const char16_t* arg1, const char16_t* arg2, const char16_t* arg3,
                   const CORBA_Any* extra) {
  const char16_t* const args[] = {arg1, arg2, arg3};
  common(file, code, text, msgId, args, GetNArgs(arg1, arg2, arg3), extra);
}

SWCharString buildVEKExceptionMsg(const OBVarSeq<VEK_message_union>& messages,
                                  std::uint32_t& index) {
  std::size_t position = index;
  SWCharString text = FormatMessageAt(messages, position, {kTraceSource});
  // Missing arguments count too, and must not wrap the index round into the list.
  index = std::min<std::size_t>(position, std::numeric_limits<std::uint32_t>::max());
  return text;
}

SWCharString getVEKExceptionMsg(const VEK_vek_abuse& exception) {
  // Only the message at the head of the list is formatted; the index of what follows it is
  // discarded.
  std::uint32_t index = 0;
  return buildVEKExceptionMsg(exception.messages, index);
}

}  // namespace Veklibhelper500
