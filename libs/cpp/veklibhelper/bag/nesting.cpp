#include "veklibhelper/bag/nesting.h"

#include <algorithm>

#include "veklibhelper/wireob.h"
#include "veklibhelper/wireob_holder.h"

namespace Veklibhelper500 {

bool NestingCheck::IsRefused(const TypeHolder& cell) {
  if (cell.getKind() != tcPropBag) return false;
  const auto* holder = dynamic_cast<const WireObjectHolder*>(&cell);
  return holder && holder->m_isRefused;
}

int NestingCheck::LevelOf(const CWireObject& bag) { return bag.m_level; }

int NestingCheck::LevelOf(const WireObjectHolder& holder) { return holder.m_level; }

void NestingCheck::Place(const CWireObject& bag, TypeHolder& cell) {
  if (cell.getKind() != tcPropBag) return;
  if (auto* holder = dynamic_cast<WireObjectHolder*>(&cell)) holder->m_level = bag.m_level;
}

bool NestingCheck::Store(const CWireObject& bag, const TypeHolder& cell) {
  return Store(bag, LevelOf(bag), cell);
}

bool NestingCheck::Store(const CWireObject& bag, int level, const TypeHolder& cell) {
  Begin(&bag);
  return Cell(cell, kMaxNesting - level);
}

bool NestingCheck::Give(const WireObjectHolder& holder, const CWireObject& bag) {
  Begin(&holder);
  const int room = kMaxNesting - LevelOf(holder) - 1;
  return room >= 0 && Bag(bag, room);
}

bool NestingCheck::Assign(const WireObjectHolder& holder, const WireObjectHolder& source) {
  return Content(holder, source, source.Snapshot());
}

bool NestingCheck::Content(const WireObjectHolder& holder, const WireObjectHolder& owner,
                           const WireObjectHolder::Content& content) {
  Begin(&holder);
  const int room = kMaxNesting - LevelOf(holder) - 1;
  if (room < 0) return false;
  return content.bag ? Bag(*content.bag, room) : Text(owner, content, room);
}

// What fitted under another place may hold this one.
void NestingCheck::Begin(const void* place) {
  m_place = place;
  m_checked.clear();
}

bool NestingCheck::Cell(const TypeHolder& cell, int room) {
  if (cell.getKind() != tcPropBag) return true;
  const auto* holder = dynamic_cast<const WireObjectHolder*>(&cell);
  // Its bag lies one level below the bag that holds it.
  return !holder || Holder(*holder, room - 1);
}

// Each step goes one level down and takes one level of room, so the walk is bounded, also where a
// bag came to lie inside itself.
bool NestingCheck::Holder(const WireObjectHolder& holder, int room) {
  if (&holder == m_place || room < 0 || holder.m_isRefused) return false;
  const WireObjectHolder::Content content = holder.Snapshot();
  return content.bag ? Bag(*content.bag, room) : Text(holder, content, room);
}

bool NestingCheck::Bag(const CWireObject& bag, int room) {
  if (&bag == m_place) return false;
  const auto [checked, isNew] = m_checked.try_emplace(&bag, room);
  if (!isNew) {
    if (checked->second >= room) return true;
    checked->second = room;
  }
  return std::ranges::all_of(
      bag.m_properties, [&](const PropertyMap::Entry& entry) { return Cell(*entry.cell, room); });
}

// Text never opens more levels than its reader may, and mostly that is room enough.
bool NestingCheck::Text(const WireObjectHolder& owner, const WireObjectHolder::Content& content,
                        int room) {
  if (content.room <= room) return true;
  const int height = content.height >= 0 ? content.height : owner.LearnHeight(content);
  return height <= room;
}

}  // namespace Veklibhelper500
