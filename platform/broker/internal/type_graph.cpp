#include "platform/broker/internal/type_graph.h"

#include <map>
#include <set>

namespace broker {
namespace {

constexpr CORBA_ULong kIndirection = 0xFFFFFFFF;

// Each value of a union searches its branches.
constexpr CORBA_ULong kMaxBranches = 1024;

void Check(bool condition) {
  if (!condition) OBRaiseMarshal("malformed or unsupported type code");
}

bool IsEncapsulated(CORBA_TCKind kind) {
  return kind >= CORBA_tk_objref && kind <= CORBA_tk_except && kind != CORBA_tk_string;
}

void ReadPlainParameters(TypeNode& node, OBInput& in) {
  if (node.kind == CORBA_tk_string || node.kind == CORBA_tk_wstring) {
    node.length = in.Read<CORBA_ULong>();
  } else if (node.kind == CORBA_tk_fixed) {
    node.length = in.Read<CORBA_UShort>();
    node.scale = in.Read<CORBA_Short>();
  } else {
    Check(HasNoParameters(node.kind));
  }
}

class Encapsulation : public OBInput {
 public:
  explicit Encapsulation(std::span<const CORBA_Octet> octets) : OBInput(octets) { ReadByteOrder(); }

  // Where the four octets that were read last begin.
  std::intptr_t LastPosition() const { return reinterpret_cast<std::intptr_t>(m_next) - 4; }

  std::span<const CORBA_Octet> ReadNested() {
    const CORBA_ULong size = ReadCount(1);
    return {std::exchange(m_next, m_next + size), size};
  }

  std::string ReadText() {
    CORBA_String_var text;
    OBUnmarshal(text, *this);
    return text.in();
  }
};

class Parser {
 public:
  explicit Parser(std::deque<TypeNode>& nodes) : m_nodes(nodes) {}

  void ParseRoot(std::span<const CORBA_Octet> octets) {
    // The root's kind and the encapsulation's length stood just before it.
    m_byPosition[reinterpret_cast<std::intptr_t>(octets.data()) - 8] = &m_nodes.front();
    ParseParameters(m_nodes.front(), octets);
    for (const TypeNode& node : m_nodes) CheckTakesRoom(node);
  }

 private:
  static void CheckTakesRoom(const TypeNode& node) {
    Check(node.Real().kind > CORBA_tk_void);
    Check(node.kind != CORBA_tk_struct || !node.members.empty());
    Check(node.kind != CORBA_tk_array || node.length != 0);
  }

  const TypeNode* ParseType(Encapsulation& in) {
    const auto kind = in.Read<CORBA_TCKind>();
    if (kind == kIndirection) return FollowIndirection(in);

    TypeNode& node = m_nodes.emplace_back();
    node.kind = kind;
    m_byPosition[in.LastPosition()] = &node;
    if (IsEncapsulated(kind)) {
      ParseParameters(node, in.ReadNested());
    } else {
      ReadPlainParameters(node, in);
    }
    return &node;
  }

  const TypeNode* FollowIndirection(Encapsulation& in) {
    const auto offset = in.Read<CORBA_Long>();
    const auto found = m_byPosition.find(in.LastPosition() + offset);
    Check(found != m_byPosition.end());
    return found->second;
  }

  void ParseParameters(TypeNode& node, std::span<const CORBA_Octet> octets) {
    Check(++m_depth <= kMaxNesting);
    Encapsulation in(octets);
    if (node.kind == CORBA_tk_sequence || node.kind == CORBA_tk_array) {
      node.content = ParseType(in);
      node.length = in.Read<CORBA_ULong>();
    } else {
      node.id = in.ReadText();
      node.name = in.ReadText();
      if (node.kind == CORBA_tk_alias) {
        node.content = ParseType(in);
      } else if (node.kind != CORBA_tk_objref) {
        ParseMembers(node, in);
      }
    }
    --m_depth;
  }

  void ParseMembers(TypeNode& node, Encapsulation& in) {
    std::size_t labelSize = 0;
    if (node.kind == CORBA_tk_union) {
      node.content = ParseType(in);
      // The index of the default branch. Any negative number says that there is none.
      node.length = std::max(in.Read<CORBA_Long>(), -1);
      labelSize = NumberSize(node.content->Real().kind);
      Check(labelSize != 0);
    }
    const CORBA_ULong count = in.ReadCount(sizeof(CORBA_ULong));
    Check(node.kind != CORBA_tk_union || count <= kMaxBranches);
    while (node.members.size() < count) {
      TypeNode::Member member;
      if (labelSize != 0) member.label = ReadNumber(labelSize, in);
      member.name = in.ReadText();
      if (node.kind != CORBA_tk_enum) member.type = ParseType(in);
      node.members.push_back(std::move(member));
    }
  }

  std::deque<TypeNode>& m_nodes;
  std::map<std::intptr_t, const TypeNode*> m_byPosition;
  int m_depth = 0;
};

// Compares all but the types that the two contain.
bool HaveSameShape(const TypeNode& left, const TypeNode& right, Likeness likeness) {
  const bool exact = likeness == Likeness::kEqual;
  const auto sameMember = [exact](const TypeNode::Member& a, const TypeNode::Member& b) {
    return a.label == b.label && (!exact || a.name == b.name);
  };
  return left.kind == right.kind && left.length == right.length && left.scale == right.scale &&
         (left.id == right.id || (!exact && (left.id.empty() || right.id.empty()))) &&
         (!exact || left.name == right.name) &&
         std::ranges::equal(left.members, right.members, sameMember);
}

}  // namespace

const TypeNode& TypeNode::Real() const {
  const TypeNode* node = this;
  // A peer's typedef may name itself, or be used before it is complete.
  for (int steps = 0; node->kind == CORBA_tk_alias; node = node->content) {
    Check(node->content && ++steps <= kMaxNesting);
  }
  return *node;
}

bool HasNoParameters(CORBA_TCKind kind) {
  return kind <= CORBA_tk_Principal || (kind >= CORBA_tk_longlong && kind <= CORBA_tk_wchar);
}

std::size_t NumberSize(CORBA_TCKind kind) {
  switch (kind) {
    case CORBA_tk_boolean:
    case CORBA_tk_char:
    case CORBA_tk_octet:
      return 1;
    case CORBA_tk_short:
    case CORBA_tk_ushort:
      return 2;
    case CORBA_tk_long:
    case CORBA_tk_ulong:
    case CORBA_tk_float:
    case CORBA_tk_enum:
      return 4;
    case CORBA_tk_longlong:
    case CORBA_tk_ulonglong:
    case CORBA_tk_double:
      return 8;
    default:
      return 0;
  }
}

CORBA_ULongLong ReadNumber(std::size_t size, OBInput& in) {
  if (size == 1) return in.Read<CORBA_Octet>();
  if (size == 2) return in.Read<CORBA_UShort>();
  if (size == 4) return in.Read<CORBA_ULong>();
  return in.Read<CORBA_ULongLong>();
}

void WriteNumber(CORBA_ULongLong number, std::size_t size, OBOutput& out) {
  if (size == 1) return out.Write(static_cast<CORBA_Octet>(number));
  if (size == 2) return out.Write(static_cast<CORBA_UShort>(number));
  if (size == 4) return out.Write(static_cast<CORBA_ULong>(number));
  out.Write(number);
}

bool AreAlike(const TypeNode& left, const TypeNode& right, Likeness likeness) {
  using Pair = std::pair<const TypeNode*, const TypeNode*>;
  std::vector<Pair> pending = {{&left, &right}};
  std::set<Pair> seen;
  while (!pending.empty()) {
    auto [a, b] = pending.back();
    pending.pop_back();
    if (a == b || !seen.emplace(a, b).second) continue;
    if (likeness == Likeness::kEquivalent) {
      a = &a->Real();
      b = &b->Real();
    }
    if (!HaveSameShape(*a, *b, likeness)) return false;
    pending.emplace_back(a->content, b->content);
    for (std::size_t i = 0; i < a->members.size(); ++i) {
      pending.emplace_back(a->members[i].type, b->members[i].type);
    }
  }
  return true;
}

}  // namespace broker

OBTypeGraph::OBTypeGraph(CORBA_TCKind kind, CORBA_ULong bound) {
  broker::TypeNode& root = m_nodes.emplace_back();
  root.kind = kind;
  root.length = bound;
}

OBTypeGraph::OBTypeGraph(CORBA_TCKind kind, OBInput& in) : OBTypeGraph(kind) {
  if (broker::IsEncapsulated(kind)) {
    OBUnmarshal(m_encapsulation, in);
    broker::Parser(m_nodes).ParseRoot(m_encapsulation);
  } else {
    broker::ReadPlainParameters(m_nodes.front(), in);
  }
}

void OBTypeGraph::Write(OBOutput& out) const {
  const broker::TypeNode& root = Root();
  out.Write(root.kind);
  if (broker::IsEncapsulated(root.kind)) {
    OBMarshal(m_encapsulation, out);
  } else if (root.kind == CORBA_tk_fixed) {
    OBMarshalFields(out, static_cast<CORBA_UShort>(root.length), root.scale);
  } else if (!broker::HasNoParameters(root.kind)) {
    out.Write(root.length);
  }
}

bool OBTypeGraph::SameEncapsulation(const OBTypeGraph& other) const {
  return Root().kind == other.Root().kind && m_encapsulation.length() != 0 &&
         std::ranges::equal(m_encapsulation, other.m_encapsulation);
}
