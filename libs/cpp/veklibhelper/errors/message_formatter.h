#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/base/string.h"
#include "veklibhelper/GenericClientException.h"

class VEK_message_union;

namespace Veklibhelper500 {

// An entry of a message list, in the wire's form or the client's. It borrows its text.
struct MessageEntry {
  enum class Kind { kId, kText, kUnknown };

  Kind kind = Kind::kUnknown;
  std::uint32_t id = 0;
  std::int32_t argumentCount = 0;
  Nimbra500::WideText text{};
};

MessageEntry ReadEntry(const VEK_message_union& entry);
MessageEntry ReadEntry(const GenericClientException::message_union& entry);

struct FormatRules {
  const char* source;  // Under which faults of the list are asserted.
  std::uint32_t locale = 0;

  // An argument of unknown kind ends its message and empties that message's text. With this, the
  // outermost message keeps its text and the arguments so far.
  bool keepBrokenOutermost = false;
};

// The text of the message at `position`, which moves past it and its arguments, present or not.
// Lists come from peers: whatever their depth, this takes constant stack and linear time.
Nimbra500::SWCharString FormatMessageAt(std::size_t size,
                                        const std::function<MessageEntry(std::size_t)>& entryAt,
                                        std::size_t& position, const FormatRules& rules);

template <class List>
Nimbra500::SWCharString FormatMessageAt(const List& list, std::size_t& position,
                                        const FormatRules& rules) {
  const auto entryAt = [&](std::size_t index) { return ReadEntry(list.begin()[index]); };
  return FormatMessageAt(list.end() - list.begin(), entryAt, position, rules);
}

}  // namespace Veklibhelper500
