#include "bag_tree.h"

#include "veklibhelper/wireob_holder.h"

using namespace Nimbra500;
using namespace Veklibhelper500;

namespace fuzz {
namespace {

// In hexadecimal, since a peer's text need not be valid UTF-16.
void AppendUnits(std::string& out, const SWCharString& text) {
  for (const char16_t unit : text) {
    for (int shift = 12; shift >= 0; shift -= 4) out += "0123456789abcdef"[(unit >> shift) & 15];
  }
}

void AppendTree(std::string& out, const CWireObject& bag, Reals reals) {
  for (const auto& [id, cell] : bag.GetPropertyIterator()) {
    const CORBA_TCKind kind = cell->getKind();
    const bool isReal = kind == CORBA_tk_float || kind == CORBA_tk_double;
    out += std::to_string(id) + ':' + std::to_string(kind) + ':' +
           std::to_string(cell->getFlag() & TypeHolder::BITMASK_PROPFLAGS) + '(';
    if (const auto* nested = dynamic_cast<const WireObjectHolder*>(cell.Get())) {
      AppendTree(out, *nested->value(), reals);
    } else if (SWCharString text; (!isReal || reals == Reals::kShown) && cell->ToString(text)) {
      AppendUnits(out, text);
    }
    out += ')';
  }
}

}  // namespace

std::string Tree(const CWireObject& bag, Reals reals) {
  std::string out;
  AppendTree(out, bag, reals);
  return out;
}

}  // namespace fuzz
