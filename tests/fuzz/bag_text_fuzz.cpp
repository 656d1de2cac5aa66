// The input is a bag's text, of any of the three versions.

#include <algorithm>
#include <functional>
#include <sstream>

#include "bag_tree.h"
#include "harness.h"
#include "idl/VEK.h"
#include "veklibhelper/wireob_holder.h"

using namespace Nimbra500;
using namespace Veklibhelper500;

namespace fuzz {
namespace {

bool HasCell(const CWireObject& bag, bool (&matches)(int id, const TypeHolder& cell)) {
  for (const auto& [id, cell] : bag.GetPropertyIterator()) {
    const auto* nested = dynamic_cast<const WireObjectHolder*>(cell.Get());
    if (matches(id, *cell) || (nested && HasCell(*nested->value(), matches))) return true;
  }
  return false;
}

bool IsEncrypted(int, const TypeHolder& cell) {
  return cell.isPropBitSet(CWireObject::ePropEncrypted);
}

// V1 text and property records know a nested bag by its flag alone, so this becomes a string.
bool IsUnflaggedBag(int, const TypeHolder& cell) {
  return cell.getKind() == tcPropBag && !cell.isPropBitSet(CWireObject::ePropBag);
}

// The wide strings of a property record end at the first one.
bool HasNullCharacter(int id, const TypeHolder& cell) {
  SWCharStringCI name;
  SWCharString value;
  CWireObject::LookupProperty(id, name);
  if (cell.getKind() != tcPropBag) cell.ToString(value);
  return name.contains(u'\0') || value.contains(u'\0');
}

// Where a form cannot say everything, what it loses it must lose at once: the bag that is read
// back from it is written and read again unchanged. Gives that bag's tree.
std::string Settled(const CWireObject& bag, auto write, auto read, const char* rule) {
  const CWireObject second = read(write(bag));
  const std::string tree = Tree(second);
  RequireSame(Tree(read(write(second))), tree, rule);
  return tree;
}

// Whatever was read, all of the text or the part before a fault, must survive being passed on.
void PassOnAsText(const SAsciiString& text, TypeHolder::UrlVersion version) {
  const CWireObject bag(text, version);
  const SAsciiString untouched = bag.MakeURLA();
  const std::string tree = Tree(bag);
  const SAsciiString decoded = bag.MakeURLA();
  const auto read = [version](const SAsciiString& written) {
    return CWireObject(written, version);
  };
  Require(decoded.empty() || CWireObject().Set(decoded), "a bag's own text is accepted");

  if (version != TypeHolder::eUrlVersion1) {
    RequireSame(Tree(read(untouched)), tree, "undecoded nested bags are passed on");
    RequireSame(Tree(read(decoded)), tree, "a bag's text gives the same bag");
  } else {
    // V1 text keeps six digits of a real, and knows a nested bag by its flag alone. An unflagged
    // one becomes a string of its text, which differs before and after decoding when it is faulty.
    Settled(
        bag, [](const CWireObject& from) { return from.MakeURLA(); }, read,
        "V1 text loses what it cannot say once");
    if (HasCell(bag, IsUnflaggedBag)) return;
    RequireSame(Tree(read(untouched), Reals::kLeftOut), Tree(read(decoded), Reals::kLeftOut),
                "undecoded nested bags are passed on in V1 text");
    RequireSame(Tree(read(decoded), Reals::kLeftOut), Tree(bag, Reals::kLeftOut),
                "V1 text gives the same bag but for its reals");
  }
  Require(!HasCell(bag, IsEncrypted) || CWireObject(decoded).TestEncryptedFlag(),
          "an encrypted property is noticed without decoding");
}

// Property records know a nested bag by its flag alone, and their wide strings end at the first
// null character.
void PassOnAsSequence(const CWireObject& bag) {
  const auto write = [](const CWireObject& from) {
    OBVarSeq<VEK_property> records;
    from.Get(records);
    return records;
  };
  const auto read = [](const OBVarSeq<VEK_property>& records) { return CWireObject(records); };
  const std::string settled =
      Settled(bag, write, read, "property records lose what they cannot say once");
  if (HasCell(bag, HasNullCharacter) || HasCell(bag, IsUnflaggedBag)) return;
  RequireSame(settled, Tree(bag), "a bag's records give the same bag");
}

void ReadEveryWay(const CWireObject& bag) {
  for (const auto& [id, cell] : bag.GetPropertyIterator()) {
    SWCharString text;
    ScopedVariant variant;
    SDateTime date;
    bag.GetPropString(id, text);
    bag.GetPropVARIANT(id, variant);
    bag.GetPropDateTime(id, date);
    bag.FormatPropString(text);
  }
  std::ostringstream listing;
  bag.Dump(listing);
}

// A nested bag stands in for a delta that a peer sends for its parent.
void MergeNestedBags(const CWireObject& bag) {
  const std::string before = Tree(bag);
  for (const auto& [id, cell] : bag.GetPropertyIterator()) {
    if (!bag.isBagProp(id)) continue;
    const CWireObject& delta = bag.GetPropBag(id);
    CWireObject target(bag);
    try {
      CWireObject::ApplyDelta(target, delta);
      CWireObject::UpdateDelta(delta, target);
      CWireObject::DeltaSubtract(target, delta);
    } catch (const CWireObject::ReadOnlyProperty&) {
      // A merge may refuse to enter a nested bag.
    }
  }
  RequireSame(Tree(bag), before, "changing a copy leaves the original alone");
}

// How many levels lie below `bag`, every nested bag read.
int Height(const CWireObject& bag) {
  int height = 0;
  for (const auto& [id, cell] : bag.GetPropertyIterator()) {
    const auto* nested = dynamic_cast<const WireObjectHolder*>(cell.Get());
    const auto inner = nested ? nested->value() : nullptr;
    if (inner) height = std::max(height, 1 + Height(*inner));
  }
  return height;
}

// Copies share the bag's cells and lie at depths that the input chooses, some with a level of the
// original read first. Each copy is refused or lies within the limit, and the original reads as a
// bag of the same text that was never shared.
void PlaceCopies(const SAsciiString& text, std::size_t seed) {
  const CWireObject bag(text);
  if (seed & 1) {
    for (const auto& [id, cell] : bag.GetPropertyIterator()) {
      if (bag.isBagProp(id)) bag.GetPropBag(id);
    }
  }
  CWireObject top;
  CWireObject* deepest = &top;
  int level = 0;
  for (const int depth : {static_cast<int>(seed % 64), 192 + static_cast<int>(seed / 64 % 64)}) {
    for (; level < depth; ++level) deepest = &deepest->SetPropBag(1);
    CWireObject& placed = deepest->SetPropBag(2);
    placed = bag;
    for (const auto& [id, cell] : bag.GetPropertyIterator()) placed.SetPropWireProp(id + 1, *cell);
    Require(Height(top) <= 256, "no bag lies deeper than 256 levels");
  }
  RequireSame(Tree(bag), Tree(CWireObject(text)), "a copy placed deep leaves the original alone");
}

}  // namespace

void Run(std::string_view input) {
  const SAsciiString text(input);
  for (const auto version :
       {TypeHolder::eUrlVersion1, TypeHolder::eUrlVersion2, TypeHolder::eUrlVersion3}) {
    PassOnAsText(text, version);
  }

  const CWireObject bag(text);
  bag.TestEncryptedFlag();
  PassOnAsSequence(bag);
  ReadEveryWay(bag);
  MergeNestedBags(bag);
  PlaceCopies(text, std::hash<std::string_view>()(input));
}

}  // namespace fuzz
