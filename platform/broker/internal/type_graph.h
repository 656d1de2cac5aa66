#pragma once

// Type codes and the contents of anys are read here rather than by omniORB, whose reader follows a
// peer's nesting until the stack overflows.

#include <deque>
#include <string>
#include <vector>

#include "platform/broker/marshal.h"
#include "platform/broker/type_code.h"

namespace broker {

// How deep types, and values inside anys, may nest.
inline constexpr int kMaxNesting = 200;

struct TypeNode {
  struct Member {
    std::string name;
    const TypeNode* type = nullptr;  // null for an enumerator
    CORBA_ULongLong label = 0;       // of a union's branch
  };

  // The type behind any typedefs.
  const TypeNode& Real() const;

  CORBA_TCKind kind = CORBA_tk_null;
  std::string id;
  std::string name;
  // A bound, an array's length, the digits of a fixed type, or the index of a union's default.
  CORBA_ULong length = 0;
  CORBA_Short scale = 0;
  // The element, the type that a typedef names, or a union's discriminator.
  const TypeNode* content = nullptr;
  std::vector<Member> members;
};

// True for the kinds whose type code is the kind alone.
bool HasNoParameters(CORBA_TCKind kind);

// The size of a number, boolean, character or enumeration; 0 for any other kind.
std::size_t NumberSize(CORBA_TCKind kind);

// Such a value of `size` octets, as an unsigned number.
CORBA_ULongLong ReadNumber(std::size_t size, OBInput& in);
void WriteNumber(CORBA_ULongLong number, std::size_t size, OBOutput& out);

enum class Likeness { kEqual, kEquivalent };
bool AreAlike(const TypeNode& left, const TypeNode& right, Likeness likeness);

}  // namespace broker

// A type with all that it contains, which may be itself. Every value of it, other than null and
// void, takes at least one octet, so walking a value costs no more than its size allows.
class OBTypeGraph {
 public:
  // A kind without parameters, or a string with its bound.
  explicit OBTypeGraph(CORBA_TCKind kind, CORBA_ULong bound = 0);

  // Reads the parameters that follow `kind`. Raises CORBA_MARSHAL for a malformed type.
  OBTypeGraph(CORBA_TCKind kind, OBInput& in);

  const broker::TypeNode& Root() const { return m_nodes.front(); }
  void Write(OBOutput& out) const;

  // True if both were read from the same octets.
  bool SameEncapsulation(const OBTypeGraph& other) const;

 private:
  std::deque<broker::TypeNode> m_nodes;
  // Kept as it came: it has its own byte order, and its indirections are relative.
  OBFixSeq<CORBA_Octet> m_encapsulation;
};
