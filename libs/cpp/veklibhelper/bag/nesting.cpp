#include "veklibhelper/bag/nesting.h"

#include <algorithm>

#include "veklibhelper/wireob.h"
#include "veklibhelper/wireob_holder.h"

namespace Veklibhelper500 {

namespace {

// Whether the text of a nested bag is of V1, which nests by escaping and hides its levels.
bool IsV1Text(std::string_view text) {
  return text.size() > 1 && text[0] != '2' && text[0] != '3' && text[0] != '}';
}

// How many levels the text of a holder opens below the holder's bag, if that can be told without
// reading it. A holder keeps only text of its own version; one character holds no records.
std::optional<int> TextHeight(std::string_view text) {
  if (IsV1Text(text)) return std::nullopt;
  for (std::size_t brace = text.find('{'); brace != text.npos; brace = text.find('{', brace + 1)) {
    if (IsV1Text(text.substr(brace + 1))) return std::nullopt;
  }
  return BraceDepth(text);
}

}  // namespace

bool LevelRaise::IsRefused(const TypeHolder& cell) {
  if (cell.getKind() != tcPropBag) return false;
  const auto* holder = dynamic_cast<const WireObjectHolder*>(&cell);
  return holder && holder->m_isRefused;
}

LevelRaise::~LevelRaise() {
  for (auto it = m_raised.rbegin(); it != m_raised.rend(); ++it) {
    it->first->store(it->second, std::memory_order_relaxed);
  }
}

int LevelRaise::LevelOf(const CWireObject& bag) {
  return bag.m_level.load(std::memory_order_relaxed);
}

int LevelRaise::LevelOf(const WireObjectHolder& holder) {
  return holder.m_level.load(std::memory_order_relaxed);
}

bool LevelRaise::Store(const CWireObject& bag, const TypeHolder& cell) {
  m_forbidden = &bag;
  return Cell(cell, LevelOf(bag));
}

bool LevelRaise::Give(const WireObjectHolder& holder, const CWireObject& bag) {
  m_forbidden = &holder;
  return Bag(bag, LevelOf(holder) + 1);
}

bool LevelRaise::Cell(const TypeHolder& cell, int level) {
  if (cell.getKind() != tcPropBag) return true;
  const auto* holder = dynamic_cast<const WireObjectHolder*>(&cell);
  return !holder || Holder(*holder, level);
}

void LevelRaise::Raise(std::atomic<int>& level, int to) {
  m_raised.emplace_back(&level, level.load(std::memory_order_relaxed));
  level.store(to, std::memory_order_relaxed);
}

// Each step goes one level down, and none goes below the limit, so this recursion is bounded. A
// cell or bag lies at least one level below what holds it, so on the way down to a place that
// holds what is put in, every level must rise: the walk meets that place, and refuses.
bool LevelRaise::Holder(const WireObjectHolder& holder, int level) {
  // Its bag would lie below the limit.
  if (&holder == m_forbidden || level >= kMaxNesting || holder.m_isRefused) return false;
  if (LevelOf(holder) >= level) return true;

  WireObjectHolder::Content content = holder.Snapshot();
  if (!content.bag) {
    // The height of text that was checked where it came in is known.
    const std::optional<int> height =
        content.height >= 0 ? std::optional(content.height) : TextHeight(content.text);
    if (height) {
      Raise(holder.m_level, level);
      return level + 1 + height.value() <= kMaxNesting;
    }
    // Read where it lies now, and so whole, before its levels are counted.
    content.bag = holder.Decode();
    if (!content.bag) return false;
  }
  Raise(holder.m_level, level);
  return Bag(*content.bag, level + 1);
}

bool LevelRaise::Bag(const CWireObject& bag, int level) {
  if (&bag == m_forbidden || level > kMaxNesting) return false;
  if (LevelOf(bag) >= level) return true;

  Raise(bag.m_level, level);
  return std::ranges::all_of(
      bag.m_properties, [&](const PropertyMap::Entry& entry) { return Cell(*entry.cell, level); });
}

void LevelRaise::Settle(const CWireObject& bag, const TypeHolder& cell) {
  SettleCell(cell, LevelOf(bag));
}

// Goes no deeper than the levels that are too deep, and only where one place holds each: a cell or
// bag that another holds lies where the deepest of them puts it. A cell that lies where it should
// may still hold a bag that another cell shared, and placed deeper, before it went.
void LevelRaise::SettleCell(const TypeHolder& cell, int level) {
  if (cell.getKind() != tcPropBag) return;
  const auto* holder = dynamic_cast<const WireObjectHolder*>(&cell);
  if (!holder) return;
  if (LevelOf(*holder) > level) holder->m_level.store(level, std::memory_order_relaxed);

  const WireObjectHolder::BagPtr bag = holder->BagIfDecoded();
  // Held by the holder and by `bag` here, and by nobody else.
  if (!bag || bag->GetRefCount() != 2 || LevelOf(*bag) <= level + 1) return;
  bag->m_level.store(level + 1, std::memory_order_relaxed);
  for (const auto& entry : bag->m_properties) {
    if (entry.cell->GetRefCount() == 1) SettleCell(*entry.cell, level + 1);
  }
}

}  // namespace Veklibhelper500
