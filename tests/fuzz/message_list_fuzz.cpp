// The input is the message list of a server's exception, an entry to a line: a resource id and a
// number of arguments, or any other text as a string.

#include <sstream>
#include <string>

#include "harness.h"
#include "platform/base/resources.h"
#include "veklibhelper/client_exception_mapper.h"
#include "veklibhelper/com_error.h"
#include "veklibhelper/zqabuse.h"

using namespace Nimbra500;
using namespace Veklibhelper500;

namespace fuzz {
namespace {

using Messages = OBVarSeq<VEK_message_union>;

Messages ReadList(std::string_view input) {
  Messages messages;
  std::istringstream lines{std::string(input)};
  for (std::string line; std::getline(lines, line);) {
    if (VEK_message_id id; std::istringstream(line) >> id.msgId >> id.num_strings) {
      messages.append().msgId(id);
    } else {
      messages.append().msgString(ToSWCharString(SAsciiString(line)).c_str());
    }
  }
  return messages;
}

// The plain recursive reading of a list, which the library cannot afford for a peer's.
SWCharString Format(const Messages& messages, std::uint32_t& position) {
  const VEK_message_union& entry = messages[position++];
  if (entry._d() == VEK_mt_string) return SWCharString(entry.msgString());

  SResString text(static_cast<std::uint32_t>(entry.msgId().msgId));
  for (int i = 0; i < entry.msgId().num_strings && position < messages.length(); ++i) {
    text << Format(messages, position);
  }
  return text.str();
}

}  // namespace

void Run(std::string_view input) {
  VEK_vek_abuse refusal;
  refusal.details = u"";
  refusal.messages = ReadList(input);

  SWCharString expected, formatted;
  for (std::uint32_t position = 0; position < refusal.messages.length();) {
    const bool isMessage = refusal.messages[position]._d() == VEK_mt_id;
    const SWCharString text = Format(refusal.messages, position);
    expected << (isMessage ? text : SWCharString()) << u'\n';
  }
  for (std::uint32_t position = 0; position < refusal.messages.length();) {
    formatted << buildVEKExceptionMsg(refusal.messages, position) << u'\n';
  }
  RequireSame(ToSAnsiString(formatted), ToSAnsiString(expected), "a server formats a list");

  GenericClientException mapped;
  MapServerException(refusal, __FILE__, __LINE__, mapped);
  RequireSame(ToSAnsiString(mapped.get_Reason()), ToSAnsiString(expected), "a client does alike");
  ReportMorvethError({}, {}, mapped);
}

}  // namespace fuzz
