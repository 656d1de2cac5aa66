// Puts the properties of one bag into another.

#include "platform/base/format.h"
#include "platform/base/trace.h"
#include "veklibhelper/bag/cells.h"
#include "veklibhelper/bag/nesting.h"
#include "veklibhelper/bag/typed_access.h"
#include "veklibhelper/wireob_holder.h"

namespace Veklibhelper500 {

using namespace Nimbra500;

namespace {

constexpr char kTraceSource[] = "wireob";

// The cast is valid only because the kind is tested first.
bool IsEmptyText(const TypeHolder& cell) {
  return cell.getKind() == CORBA_tk_wstring &&
         static_cast<const SWCharStringHolder&>(cell).value().empty();
}

// The caller does not learn of a refusal: the set is dropped, and what was merged before the
// refusal stays in the target.
void MergeTree(CWireObject& target, const CWireObject& source, const ZQSet<int>& skip,
               bool enactDeletes) {
  ZQSet<int> refused;
  source.MergeObjectTo(&target, skip, enactDeletes, /*mergeNestedBags=*/true, /*mask=*/0, refused,
                       /*stopAtFirstRefusal=*/true);
}

// Gives the false of the assertion, so that a caller can report and fail in one statement.
bool ReportTooDeep(const char* operation) {
  return VEK_ASSERT(false, "%1 - %2!", operation, kTooDeepMessage);
}

// Whether all of `cells` may lie in `bag`, which then holds them at their levels.
bool Fit(const CWireObject& bag, const std::vector<PropertyMap::Entry>& cells,
         const char* operation) {
  NestingCheck check;
  for (const auto& [id, cell] : cells) {
    if (!check.Store(bag, *cell)) return ReportTooDeep(operation);
  }
  return true;
}

}  // namespace

// An empty string never replaces a property that exists, but is added where there is none: {1:
// "a"} with {1: "", 2: ""} appended becomes {1: "a", 2: ""}. The cells are collected and checked
// before the first is stored, so a refusal leaves this bag as it was.
int CWireObject::Append(const CWireObject& other) {
  std::vector<PropertyMap::Entry> taken;
  for (const auto& [id, cell] : other.m_properties) {
    if (!IsEmptyText(*cell) || !isExistingPropName(id)) taken.push_back({id, cell});
  }
  if (!Fit(*this, taken, "Append()")) return 0;
  for (const auto& [id, cell] : taken) SetPropW(id, cell);
  return 1;
}

// `added` is not cleared first; it gains the ids stored by this call, and none if the nesting is
// refused. Having nothing to add still counts as success.
int CWireObject::AppendWithoutOverwrite(const CWireObject& other, ZQSet<int>& added) {
  std::vector<PropertyMap::Entry> taken;
  for (const auto& [id, cell] : other.m_properties) {
    if (!isExistingPropName(id)) taken.push_back({id, cell});
  }
  if (!Fit(*this, taken, "AppendWithoutOverwrite()")) return 0;
  for (const auto& [id, cell] : taken) {
    SetPropW(id, cell);
    added.insert(id);
  }
  return 1;
}

void CWireObject::AppendWireObject(CWireObject& target, const CWireObject& source) {
  MergeTree(target, source, {}, /*enactDeletes=*/false);
}

// `skip` holds for the top level only: a nested bag is merged with an empty set, even where it
// uses the same ids.
void CWireObject::ApplyDelta(CWireObject& target, const CWireObject& delta,
                             const ZQSet<int>& skip) {
  MergeTree(target, delta, skip, /*enactDeletes=*/true);
}

// Runs in two passes, so that a merge that would nest too deeply is given up before the target
// changes. In that case `refused` is left untouched too, and only the assertion tells of it.
void CWireObject::MergeObjectTo(CWireObject* target, const ZQSet<int>& skip, bool enactDeletes,
                                bool mergeNestedBags, std::uint32_t mask, ZQSet<int>& refused,
                                bool stopAtFirstRefusal) const {
  NestingCheck check;
  if (!FitsMergeInto(*target, NestingCheck::LevelOf(*target), skip, enactDeletes, mergeNestedBags,
                     mask, stopAtFirstRefusal, check)) {
    ReportTooDeep("MergeObjectTo()");
    return;
  }
  MergeInto(target, skip, enactDeletes, mergeNestedBags, mask, refused, stopAtFirstRefusal);
}

// Walks the merge as it will go, on the target as it is now. A nested bag that the merge enters
// will be its own copy of the one that it holds now, one level below the target, whatever level
// the bag that it holds now was read at.
bool CWireObject::FitsMergeInto(const CWireObject& target, int level, const ZQSet<int>& skip,
                                bool enactDeletes, bool mergeNestedBags, std::uint32_t mask,
                                bool stopAtFirstRefusal, NestingCheck& check) const {
  // The tests in this loop mirror those of `mergeProperty` in `MergeInto`, in the same order. A
  // change to one must be made in the other, or the check approves a different merge from the one
  // that runs.
  for (const auto& [id, cell] : m_properties) {
    if (skip.contains(id)) continue;
    if (target.PropertyMergeShouldFail(id, cell, mask)) {
      // The merge ends here as well, so the cells behind this one are not stored and need not fit.
      if (stopAtFirstRefusal) return true;
      continue;
    }
    const TypeHolder* existing = target.m_properties.Find(id);
    // A deletion that is carried out stores nothing, so it cannot add depth.
    if (existing && enactDeletes && cell->isPropBitSet(ePropDelete)) continue;
    if (!(existing && mergeNestedBags && cell->isPropBitSet(ePropBag) &&
          existing->isPropBitSet(ePropBag))) {
      // Here the cell goes in whole, with all that it may nest, and is checked as a whole.
      if (!check.Store(target, level, *cell)) return false;
      continue;
    }

    const auto* holder = dynamic_cast<const WireObjectHolder*>(cell.Get());
    const auto* into = dynamic_cast<const WireObjectHolder*>(existing);
    // The merge stops at a nested bag that it may not enter.
    if (holder && (!into || into->isPropBitSet(ePropReadOnly))) return true;
    // `source` is set only if `holder` is, and the return above has then ruled out a null `into`,
    // so the next line may use it. Where either bag is missing there is nothing to descend into.
    const CSmartRefCountPtr<const CWireObject> source = holder ? holder->value() : nullptr;
    const CSmartRefCountPtr<const CWireObject> nested = source ? into->value() : nullptr;
    if (nested && !source->FitsMergeInto(*nested, level + 1, {}, enactDeletes, mergeNestedBags,
                                         mask, stopAtFirstRefusal, check)) {
      return false;
    }
  }
  return true;
}

// Changes the target without checking the depth, which is why `MergeObjectTo` runs `FitsMergeInto`
// first. The recursion enters here directly, as that check has already covered the nested bags.
void CWireObject::MergeInto(CWireObject* target, const ZQSet<int>& skip, bool enactDeletes,
                            bool mergeNestedBags, std::uint32_t mask, ZQSet<int>& refused,
                            bool stopAtFirstRefusal) const {
  // This and the next give false if the target refuses anything.
  const auto mergeNestedBag = [&](int id, const TypeHolder& cell) {
    const auto* holder = dynamic_cast<const WireObjectHolder*>(&cell);
    if (!VEK_ASSERT(holder, ReportedAs("pDelta != NULL"),
                    "ApplyDelta(): Unexpected error: Unable to retrieve property bag (id=%1) from "
                    // Misspelt on purpose: keep it as it is.
                    "delta propery bag, despite ePropBag being set.",
                    id)) {
      // Counts as merged, not as refused, so the remaining properties still get their turn.
      return true;
    }
    // These ids belong to the nested bag and would mean something else one level up. If property 7
    // is refused inside bag 3, the caller's `refused` gets 3.
    ZQSet<int> refusedInside;
    DecodedBag(id, holder->value())
        .MergeInto(&target->SetPropBag(id), {}, enactDeletes, mergeNestedBags, mask, refusedInside,
                   stopAtFirstRefusal);
    return refusedInside.empty();
  };

  const auto mergeProperty = [&](int id, const TypeHolder::Ptr& cell) {
    if (target->PropertyMergeShouldFail(id, cell, mask)) return false;
    // A cell marked as deleted removes the property only if the target has it. Otherwise it falls
    // through to the last branch and is stored together with its mark.
    const TypeHolder* existing = target->m_properties.Find(id);
    if (existing && enactDeletes && cell->isPropBitSet(ePropDelete)) {
      target->RemovePropW(id);
    } else if (existing && mergeNestedBags && cell->isPropBitSet(ePropBag) &&
               existing->isPropBitSet(ePropBag)) {
      return mergeNestedBag(id, *cell);
    } else {
      target->SetPropW(id, cell);
    }
    return true;
  };

  // Walks a snapshot, so that writing to the target cannot disturb the loop, even if the target is
  // this same bag.
  for (const auto& [id, cell] : SnapshotOf(m_properties)) {
    // Skipped ids are passed over before the target is asked, and do not count as refused.
    if (skip.contains(id) || mergeProperty(id, cell)) continue;
    refused.insert(id);
    if (stopAtFirstRefusal) return;
  }
}

// Refuses nothing, whatever the mask.
bool CWireObject::PropertyMergeShouldFail(int, const TypeHolder::ConstPtr&, std::uint32_t) const {
  return false;
}

// A cell marked as deleted is copied with its mark, whereas `UpdateProp` takes it as an order to
// remove the property here.
int CWireObject::CopyProp(int id, const CSmartRefCountPtr<const CWireObject>& source,
                          bool bRestoreDeletes) {
  return MergeWireProp(id, source, false, bRestoreDeletes);
}

int CWireObject::UpdateProp(int id, const CWireObject& source) {
  return MergeWireProp(id, Retain(&source), true, false);
}

// Gives 0 if the source has no such property, if no cell could be made for this bag or if the
// nesting would be too deep. With `bRestoreDeletes` the lookup also finds deleted cells.
int CWireObject::MergeWireProp(int id, const CSmartRefCountPtr<const CWireObject>& source,
                               bool bEnactDeletes, bool bRestoreDeletes) {
  VEK_ASSERT(!(bEnactDeletes && bRestoreDeletes));
  TypeHolder::ConstPtr found;
  if (!source || !source->GetPropWireProp(id, found, bRestoreDeletes)) return 0;

  // A cell is bound to a URL version, so it is passed on only between bags of the same one, and
  // otherwise made anew in this bag's version.
  const TypeHolder::Ptr cell = source->m_urlVersion == m_urlVersion
                                   ? ForSharing(found)
                                   : TypeHolder::CreateTypeHolder(*found, m_urlVersion);
  if (!cell) return 0;

  // Comes before the nesting check, since a removal stores nothing; it gives 1 without asking
  // whether the property was here.
  if (bEnactDeletes && cell->isPropBitSet(ePropDelete)) {
    RemovePropW(id);
  } else if (NestingCheck check; !check.Store(*this, *cell)) {
    return ReportTooDeep(bEnactDeletes ? "UpdateProp()" : "CopyProp()");
  } else if (bRestoreDeletes && cell->isPropBitSet(ePropWasDeleted)) {
    // A bag that keeps removed cells must not take this for a new value.
    CWireObject::SetPropW(id, cell);
  } else {
    SetPropW(id, cell);
  }
  return 1;
}

// Replaces the bag inside a cell that must already exist: a missing property raises an assertion,
// while one that holds no bag just gives 0.
int CWireObject::UpdateExistingPropertyBag(int id, const CSmartRefCountPtr<CWireObject>& bag) {
  TypeHolder::Ptr cell;
  if (!GetWriteProp(id, cell)) {
    return VEK_ASSERT(
        false, BuildAssertMSG(id, u"UpdateExistingPropertyBag() - Property bag doesn't exist."));
  }
  auto* holder = dynamic_cast<WireObjectHolder*>(cell.Get());
  if (!holder) return 0;
  // A null `bag` has no depth to check and goes straight to the holder.
  if (NestingCheck check; bag && !check.Give(*holder, *bag)) {
    return ReportTooDeep("UpdateExistingPropertyBag()");
  }
  holder->setValueShared(bag);
  // Giving a deleted property a new bag brings it back. The mark goes only once the bag has been
  // accepted, so a refused call leaves the property deleted.
  holder->unsetPropBit(ePropDelete);
  return 1;
}

}  // namespace Veklibhelper500
