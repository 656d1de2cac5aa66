// Keeps deltas up to date, and finds what has changed between two bags.

#include "platform/base/trace.h"
#include "veklibhelper/bag/cells.h"
#include "veklibhelper/bag/nesting.h"
#include "veklibhelper/bag/typed_access.h"
#include "veklibhelper/values/property_name_map.h"
#include "veklibhelper/wireob_holder.h"

namespace Veklibhelper500 {

using namespace Nimbra500;

namespace {

constexpr char kTraceSource[] = "wireob";

void FlagAsDeleted(CWireObject& delta, int id) {
  // The delta may share the cell with a bag in which the property lives on.
  if (TypeHolder::Ptr cell; delta.GetWriteProp(id, cell))
    cell->setPropBit(CWireObject::ePropDelete);
}

void Refresh(const CWireObject& source, CWireObject& delta);

void RefreshEntry(CWireObject& delta, int id, const TypeHolder::Ptr& current) {
  if (!current->isPropBitSet(CWireObject::ePropBag)) return delta.SetPropW(id, current);

  const auto* holder = dynamic_cast<const WireObjectHolder*>(current.Get());
  if (!holder) {
    VEK_ASSERT(false,
               "UpdateDelta(): Unexpected error: unable to retrieve property bag (id=%1) from "
               // Misspelt on purpose: keep it as it is.
               "source propery bag.",
               id);
  } else if (HasFlag(delta, id, CWireObject::ePropBag) &&
             !HasFlag(delta, id, CWireObject::ePropDelete)) {
    Refresh(DecodedBag(id, holder->value()), delta.SetPropBag(id));
  } else {
    delta.SetPropW(id, current);
  }
}

void Refresh(const CWireObject& source, CWireObject& delta) {
  // The source may lie in a cell that the delta is about to replace.
  const CSmartRefCountPtr<const CWireObject> keptSource = Retain(&source);
  CPropList ids;
  delta.GetPropertyIds(ids);
  for (const int id : ids) {
    if (const TypeHolder::ConstPtr current = FindCell(source, id)) {
      RefreshEntry(delta, id, ForSharing(current));
    } else {
      FlagAsDeleted(delta, id);
    }
  }
}

// Walks the refresh as it will go, on the delta as it is now, which lies at `level`. A nested bag
// that the refresh enters will be its own copy, one level below, whatever level it was read at.
bool FitsRefresh(const CWireObject& source, const CWireObject& delta, int level,
                 NestingCheck& check) {
  for (const auto& [id, entry] : delta.GetPropertyIterator()) {
    const TypeHolder::ConstPtr current = FindCell(source, id);
    if (!current) continue;
    const bool isBag = current->isPropBitSet(CWireObject::ePropBag);
    const auto* holder = isBag ? dynamic_cast<const WireObjectHolder*>(current.Get()) : nullptr;
    if (isBag && !holder) continue;
    if (!holder || !entry->isPropBitSet(CWireObject::ePropBag) ||
        entry->isPropBitSet(CWireObject::ePropDelete)) {
      if (!check.Store(delta, level, *current)) return false;
      continue;
    }
    // The refresh stops at a nested bag that it may not enter.
    const auto* into = dynamic_cast<const WireObjectHolder*>(entry.Get());
    if (!into || into->isPropBitSet(CWireObject::ePropReadOnly)) return true;
    const CSmartRefCountPtr<const CWireObject> from = holder->value();
    const CSmartRefCountPtr<const CWireObject> nested = from ? into->value() : nullptr;
    if (nested && !FitsRefresh(*from, *nested, level + 1, check)) return false;
  }
  return true;
}

// Takes out of the delta's entry what `named` names inside it. True if none of the entry may stay.
bool SubtractFromEntry(CWireObject& delta, int id, const TypeHolder& named) {
  if (!named.isPropBitSet(CWireObject::ePropBag)) return true;

  const auto* holder = dynamic_cast<const WireObjectHolder*>(&named);
  if (!holder) {
    VEK_TRACE(
        "DeltaSubtract(): Unexpected error: Unable to retrieve property bag (id=%1) from delta "
        // Misspelt on purpose: keep it as it is.
        "propery bag.",
        id);
    return false;
  }
  if (!HasFlag(delta, id, CWireObject::ePropBag)) return delta.isExistingPropName(id);

  CWireObject& nested = delta.SetPropBag(id);
  CWireObject::DeltaSubtract(nested, DecodedBag(id, holder->value()));
  return nested.GetCount() == 0;
}

}  // namespace

void CWireObject::UpdateDelta(const CWireObject& source, CWireObject& delta) {
  NestingCheck check;
  if (!FitsRefresh(source, delta, NestingCheck::LevelOf(delta), check)) {
    VEK_ASSERT(false, "UpdateDelta() - %1!", kTooDeepMessage);
    return;
  }
  Refresh(source, delta);
}

void CWireObject::DeltaSubtract(CWireObject& delta, const CWireObject& delta2) {
  for (const auto& [id, named] : SnapshotOf(delta2.m_properties)) {
    if (SubtractFromEntry(delta, id, *named)) delta.RemovePropW(id);
  }
}

bool CWireObject::GetPropertiesChangedSince(const CWireObject& before, ZQSet<int>* changed) const {
  PropIterator now = GetPropertyIterator(), then = before.GetPropertyIterator();
  while (!now.IsAtEnd() || !then.IsAtEnd()) {
    // The lowest id that is left, and which of the bags have it.
    const bool isNow = !now.IsAtEnd() && (then.IsAtEnd() || now.GetKey() <= then.GetKey());
    const bool isThen = !then.IsAtEnd() && (now.IsAtEnd() || then.GetKey() <= now.GetKey());

    if (isNow != isThen || *now.GetValue() != *then.GetValue()) {
      if (!changed) return true;
      changed->insert((isNow ? now : then).GetKey());
    }
    if (isNow) ++now;
    if (isThen) ++then;
  }
  return false;
}

void CWireObject::GetPropertiesChangedSince(const CWireObject& before, ZQSet<int>& changed) const {
  GetPropertiesChangedSince(before, &changed);
}

bool CWireObject::IsPropertiesChangedSince(const CWireObject& before) const {
  return GetPropertiesChangedSince(before, nullptr);
}

bool CWireObject::IsPropertyDifferentFromBefore(const CWireObject& before, int id) const {
  const TypeHolder* then = before.m_properties.Find(id & kPropertyIdMask);
  const TypeHolder* now = m_properties.Find(id & kPropertyIdMask);
  return then && now ? *then != *now : then != now;
}

}  // namespace Veklibhelper500
