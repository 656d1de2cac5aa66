#pragma once

#include <optional>
#include <vector>

#include "platform/base/date_time.h"
#include "veklibhelper/wireob.h"

// Small questions about a bag's cells, for the operations of this room.
namespace Veklibhelper500 {

// Null if the bag lacks the property, and then `flags` is not written.
inline TypeHolder::ConstPtr FindCell(const CWireObject& bag, int id, int* flags = nullptr) {
  TypeHolder::ConstPtr cell;
  if (!bag.GetPropW(id, cell)) return nullptr;
  if (flags) *flags = cell->getFlag();
  return cell;
}

// Whether the bag has the property with that flag. It keeps no reference to the cell, which would
// make the next write clone it.
inline bool HasFlag(const CWireObject& bag, int id, CWireObject::EnumPropOptions bit) {
  const TypeHolder::ConstPtr cell = FindCell(bag, id);
  return cell && cell->isPropBitSet(bit);
}

// A cell that was obtained for reading, to be stored in another bag. That is no write: the bags
// clone a shared cell before they change it.
inline TypeHolder::Ptr ForSharing(const TypeHolder::ConstPtr& cell) {
  return Nimbra500::Retain(const_cast<TypeHolder*>(cell.Get()));
}

// For a walk whose writes may change or destroy the bag that it reads.
inline std::vector<PropertyMap::Entry> SnapshotOf(const PropertyMap& properties) {
  return {properties.begin(), properties.end()};
}

inline bool IsFlaggedAsDate(const TypeHolder& cell) {
  return cell.isPropBitSet(CWireObject::ePropDateTime);
}

// A peer's text can put the date flag on a cell of any kind.
inline std::optional<DATE> DateOf(const TypeHolder& cell) {
  if (cell.getKind() != CORBA_tk_double) return std::nullopt;
  return static_cast<const DoubleHolder&>(cell).value();
}

inline Nimbra500::SDateTime MomentOf(DATE utcDate) {
  return Nimbra500::zqcDATEToSDateTime(utcDate, Nimbra500::STimeZone::TZ_UTC());
}

// The property's name, or "#<id>#" if it has none.
inline Nimbra500::SWCharString NameForDisplay(int id) {
  Nimbra500::SWCharStringCI name;
  if (!CWireObject::LookupProperty(id, name)) name << u'#' << id << u'#';
  return name;
}

}  // namespace Veklibhelper500
