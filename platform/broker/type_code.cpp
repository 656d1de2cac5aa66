/*
 * Wraps immutable type graphs as type codes, compares them, and carries them to and from streams.
 * Reading takes the kind first, then a bound for the two text kinds, and either shares a
 * process-wide basic object or builds a new one around its own graph. Constants go through the
 * same reading path when first used.
 */
#include "platform/broker/type_code.h"

#include <array>
#include <mutex>

#include "platform/base/mutex.h"
#include "platform/broker/internal/type_graph.h"
#include "platform/broker/ior.h"

namespace {

bool IsText(CORBA_TCKind kind) { return kind == CORBA_tk_string || kind == CORBA_tk_wstring; }

using BasicTypeCodes = std::array<CORBA_TypeCode*, CORBA_tk_wstring + 1>;

BasicTypeCodes MakeBasicTypeCodes() {
  // Kinds with parameters keep the null set here, which tells callers that no shared object
  // exists.
  BasicTypeCodes types{};
  for (CORBA_ULong number = 0; number < types.size(); ++number) {
    const auto kind = static_cast<CORBA_TCKind>(number);
    if (broker::HasNoParameters(kind) || IsText(kind)) {
      types[kind] = new CORBA_TypeCode(std::make_unique<OBTypeGraph>(kind));
    }
  }
  return types;
}

bool AreAlike(const CORBA_TypeCode* left, const CORBA_TypeCode* right, broker::Likeness likeness) {
  // The cheap tests come first. Typedefs are already looked through in the kind test, so only the
  // graph comparison applies `likeness`.
  if (left == right) return true;
  if (!right || left->_OB_realKind() != right->_OB_realKind()) return false;
  return left->_OB_graph().SameEncapsulation(right->_OB_graph()) ||
         broker::AreAlike(left->_OB_graph().Root(), right->_OB_graph().Root(), likeness);
}

}  // namespace

// `m_realKind` reads the member and not the moved-from parameter, which relies on `m_graph` being
// declared first.
CORBA_TypeCode::CORBA_TypeCode(std::unique_ptr<const OBTypeGraph> graph)
    : m_graph(std::move(graph)), m_realKind(m_graph->Root().Real().kind) {}

CORBA_TypeCode::~CORBA_TypeCode() = default;

CORBA_TCKind CORBA_TypeCode::kind() const { return m_graph->Root().kind; }
const char* CORBA_TypeCode::id() const { return m_graph->Root().id.c_str(); }
const char* CORBA_TypeCode::name() const { return m_graph->Root().name.c_str(); }

bool CORBA_TypeCode::equal(const CORBA_TypeCode* other) const {
  return AreAlike(this, other, broker::Likeness::kEqual);
}

bool CORBA_TypeCode::equivalent(const CORBA_TypeCode* other) const {
  return AreAlike(this, other, broker::Likeness::kEquivalent);
}

OBTypeCodeConst::operator CORBA_TypeCode*() const {
  if (CORBA_TypeCode* built = m_type.load(std::memory_order_acquire)) return built;

  static constinit Nimbra500::Mutex building;
  const std::lock_guard lock(building);
  // Looked at again under the lock, since another thread may have built it during the wait. If
  // decoding throws, the pointer stays null and the next use tries again.
  if (!m_type) {
    const OBFixSeq<CORBA_Octet> octets = OBAsciiToOctets(m_hex);
    OBInput in(octets);
    in.ReadByteOrder();
    CORBA_TypeCode_var type;
    OBUnmarshal(type, in);
    m_type = type._retn();
  }
  return m_type;
}

constinit const OBTypeCodeConst CORBA__tc_Object(
    "010000000e00000033000000010000001d00000049444c3a6f6d672e6f72672f434f5242412f4f626a6563743a312e"
    "3000000000070000004f626a65637400");

CORBA_TypeCode* OBBasicTypeCode(CORBA_TCKind kind) {
  static const BasicTypeCodes types = MakeBasicTypeCodes();
  // The array ends at CORBA_tk_wstring (27), so CORBA_tk_fixed (28) or any larger number read from
  // a stream gives null.
  return kind < types.size() ? types[kind] : nullptr;
}

void OBMarshal(const CORBA_TypeCode* type, OBOutput& out) {
  if (!type) OBRaiseBadParam("a nil type code cannot be sent");
  type->_OB_graph().Write(out);
}

void OBUnmarshal(CORBA_TypeCode_var& type, OBInput& in) {
  const auto kind = in.Read<CORBA_TCKind>();
  const CORBA_ULong bound = IsText(kind) ? in.Read<CORBA_ULong>() : 0;
  CORBA_TypeCode* basic = OBBasicTypeCode(kind);
  // A bound of 0 means unbounded. A string with bound 0 shares the basic object, one with bound 10
  // gets a graph of its own, and a kind without a basic object has its graph read the rest from
  // `in`.
  if (basic && bound == 0) {
    type = OBShare(basic);
  } else {
    type = new CORBA_TypeCode(basic ? std::make_unique<OBTypeGraph>(kind, bound)
                                    : std::make_unique<OBTypeGraph>(kind, in));
  }
}
