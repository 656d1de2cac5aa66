#include "veklibhelper/errors/message_formatter.h"

#include <algorithm>
#include <charconv>
#include <variant>
#include <vector>

#include "idl/VEK.h"
#include "platform/base/resources.h"
#include "platform/base/trace.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

using Kind = MessageEntry::Kind;

// A text, or a message with its arguments. They are indexes into the tree, whose root is node 0.
struct Node {
  MessageEntry entry;
  std::vector<std::size_t> arguments{};

  std::size_t MissingArguments() const {
    return static_cast<std::size_t>(std::max(entry.argumentCount, 0)) - arguments.size();
  }
};

using Tree = std::vector<Node>;

Tree ReadTree(std::size_t size, const std::function<MessageEntry(std::size_t)>& entryAt,
              std::size_t& position, const FormatRules& rules) {
  Tree tree{{entryAt(position++)}};
  std::vector<std::size_t> open{0};
  bool endReported = false;

  while (!open.empty()) {
    Node& message = tree[open.back()];
    if (message.MissingArguments() == 0) {
      open.pop_back();
    } else if (position >= size) {
      // Only once, or a short list of large counts would flood the log.
      if (!std::exchange(endReported, true)) SAssert(rules.source, __LINE__, "0");
      position += message.MissingArguments();
      open.pop_back();
    } else if (const MessageEntry entry = entryAt(position++); entry.kind == Kind::kUnknown) {
      SAssert(rules.source, __LINE__, "0");
      if (open.size() > 1 || !rules.keepBrokenOutermost) message.entry = {.kind = Kind::kText};
      open.pop_back();
    } else {
      message.arguments.push_back(tree.size());
      if (entry.kind == Kind::kId) open.push_back(tree.size());
      tree.push_back({entry});
    }
  }
  return tree;
}

// Finished text, or a node that is still to be written.
using Piece = std::variant<SWCharString, std::size_t>;

// Cuts the message's resource text at its placeholders. To find them, each argument is filled in
// as its node's index between two NULs, which no resource text contains.
std::vector<Piece> Cut(const Node& message, std::uint32_t locale) {
  SResString marked(message.entry.id, locale);
  for (const std::size_t node : message.arguments)
    marked << (SAnsiString() << '\0' << node << '\0');
  const SWCharString text = marked.str();

  std::vector<Piece> pieces;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find(u'\0', start), text.size());
    const SWCharString part = text.substr(start, end - start);
    std::size_t node = 0;
    if (pieces.size() % 2 == 0) {
      pieces.emplace_back(part);
    } else {
      const SAnsiString digits = ToSAnsiString(part);
      std::from_chars(digits.begin(), digits.end(), node);
      pieces.emplace_back(node);
    }
    start = end + 1;
  }
  return pieces;
}

// From the outside in: filling from the inside out would copy an inner text once for every level.
SWCharString Write(const Tree& tree, std::uint32_t locale) {
  SWCharString text;
  std::vector<Piece> pending{std::size_t{0}};
  while (!pending.empty()) {
    const Piece piece = std::move(pending.back());
    pending.pop_back();
    if (const auto* finished = std::get_if<SWCharString>(&piece)) {
      text << *finished;
    } else if (const Node& node = tree[std::get<std::size_t>(piece)];
               node.entry.kind == Kind::kText) {
      text << node.entry.text;
    } else {
      const std::vector<Piece> pieces = Cut(node, locale);
      pending.insert(pending.end(), pieces.rbegin(), pieces.rend());
    }
  }
  return text;
}

}  // namespace

MessageEntry ReadEntry(const VEK_message_union& entry) {
  try {
    if (entry._d() == VEK_mt_string) return {.kind = Kind::kText, .text = entry.msgString()};
    if (entry._d() != VEK_mt_id) return {};
    const VEK_message_id& id = entry.msgId();
    return {Kind::kId, static_cast<std::uint32_t>(id.msgId), id.num_strings};
  } catch (const CORBA_BAD_PARAM&) {
    return {};  // The entry was never set.
  }
}

MessageEntry ReadEntry(const GenericClientException::message_union& entry) {
  switch (entry._d()) {
    case GenericClientException::mt_id:
      return {Kind::kId, entry.msgId().msgId, static_cast<std::int32_t>(entry.msgId().num_strings)};
    case GenericClientException::mt_string:
      return {.kind = Kind::kText, .text = entry.msgString()};
    default:
      return {};
  }
}

SWCharString FormatMessageAt(std::size_t size,
                             const std::function<MessageEntry(std::size_t)>& entryAt,
                             std::size_t& position, const FormatRules& rules) {
  if (position >= size || entryAt(position).kind != Kind::kId) {
    SAssert(rules.source, __LINE__, "0");
    ++position;
    return {};
  }
  return Write(ReadTree(size, entryAt, position, rules), rules.locale);
}

}  // namespace Veklibhelper500
