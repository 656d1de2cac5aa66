// The thread-safe bag: reading, writing, removing and listing single properties.

#include <string_view>

#include "veklibhelper/bag/cells.h"
#include "veklibhelper/propwireob.h"

namespace Veklibhelper500 {

using namespace Nimbra500;

namespace {

// Reads, writes, removes, renames and lists single properties of a bag that shares one lock with
// its views. Typed calls go through GetTyped, AddTyped and SetTyped, which pick the plain bag's
// accessors by type; VARIANT calls have their own path, and their reads can fall back on a mapped
// bag. A changed value is marked dirty, unless `markDirty` is false, and a view that no longer
// shows the property is dropped. Methods call each other with the lock held, so it must be
// re-entrant; MoveProperty takes none and relies on its callers.
constexpr int kDirty = CWireObject::FlagOf(CWireObject::ePropDirty);
constexpr int kDeleted = CWireObject::FlagOf(CWireObject::ePropDelete);

// The plain bag's accessors for a value of type T, and the kind of cell that they write.
template <class T, class Read = T, class Written = T>
struct Accessors {
  using Stored = Read;
  int (CWireObject::*read)(PropKey, Read&, int*) const;
  int (CWireObject::*write)(PropKey, Written, int);
  CORBA_TCKind kind;
};

// The struct cannot be initialised from nullptr, so a type without a specialization below fails to
// compile where it is used.
template <class T>
constexpr Accessors<T> kAccess = nullptr;
template <>
constexpr Accessors<SWCharString, SWCharString, const SWCharString&> kAccess<SWCharString>{
    &CWireObject::GetPropString, &CWireObject::SetPropString, CORBA_tk_wstring};
template <>
constexpr Accessors<std::int32_t> kAccess<std::int32_t>{&CWireObject::GetPropLong,
                                                        &CWireObject::SetPropLong, CORBA_tk_long};
// The plain bag reads and writes booleans as int, so `Stored` is int here and GetTyped converts it
// on assignment.
template <>
constexpr Accessors<bool, int, int> kAccess<bool>{&CWireObject::GetPropBoolean,
                                                  &CWireObject::SetPropBoolean, CORBA_tk_boolean};
template <>
constexpr Accessors<std::int16_t> kAccess<std::int16_t>{&CWireObject::GetPropShort,
                                                        &CWireObject::SetPropShort, CORBA_tk_short};
template <>
constexpr Accessors<double> kAccess<double>{&CWireObject::GetPropDouble,
                                            &CWireObject::SetPropDouble, CORBA_tk_double};
// Dates lie in cells of the same kind as doubles, so the kind alone does not tell the two apart.
template <>
constexpr Accessors<SDateTime, SDateTime, const SDateTime&> kAccess<SDateTime>{
    &CWireObject::GetPropDateTime, &CWireObject::SetPropDateTime, CORBA_tk_double};

bool AreEqual(const VARIANT& stored, const VARIANT& converted) {
  // Strings are compared by code unit. VarCmp goes by the user's locale, where different texts may
  // rank as equal, and then a real change would be dropped.
  if (stored.vt == VT_BSTR && stored.bstrVal && converted.bstrVal) {
    return std::u16string_view(stored.bstrVal) == converted.bstrVal;
  }
  // Any other result, such as VARCMP_NULL, counts as a difference, so the value is written.
  return VarCmp(&stored, &converted, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ;
}

// Other bits stay: hidden and deleted becomes hidden and dirty.
int FlagsAfterChange(int flags) { return (flags & ~kDeleted) | kDirty; }

}  // namespace

// Ends a write that succeeded. New text for a nested bag has cut its view off.
bool CPropWireObject::NoteWrite(int id) {
  CurrentView(id);
  MarkParentDirty(id);
  return true;
}

// Ends an update that found its value in place. The removal may have been sent already, so coming
// back is a change too.
bool CPropWireObject::Revive(int id, int flags) {
  // A property that was not deleted is left untouched, so setting an equal value marks nothing
  // dirty.
  return !(flags & kDeleted) || (ChangeFlags(id, kDirty, kDeleted) && NoteWrite(id));
}

// Runs `write` with the property out of the way, and puts it back if that fails.
bool CPropWireObject::Replace(int id, const std::function<bool()>& write) {
  TypeHolder::ConstPtr old;
  if (!GetPropW(id, old)) return false;
  // Fetched before the removal, because CurrentView detaches a view whose property is gone. The
  // reference also keeps the view for the way back.
  const Ptr view = CurrentView(id);
  RemovePropW(id);
  if (write()) return true;

  SetPropW(id, old);
  if (view) AttachView(id, view);
  return false;
}

// A deleted property gives way to one of any kind; a read-only one is left for `write` to refuse.
template <class Write>
bool CPropWireObject::WriteNew(int id, Write write) {
  // Replace takes the deleted cell away first, so its kind cannot stand in the way of the new
  // value, and restores it, mark included, if `write` fails.
  return HasFlag(*this, id, ePropDelete) && !HasFlag(*this, id, ePropReadOnly) ? Replace(id, write)
                                                                               : write();
}

template <class T>
bool CPropWireObject::GetTyped(int id, T& value, int& flags) const {
  const Guard guard(*m_lock);
  typename decltype(kAccess<T>)::Stored stored{};
  // `value` is assigned only on success. A deletion is not tested here but left to the caller to
  // see in `flags`, which is how SetTyped finds a value to revive.
  if (!(this->*kAccess<T>.read)(id, stored, &flags)) return false;
  value = std::move(stored);
  return true;
}

template <class T>
bool CPropWireObject::AddTyped(int id, const T& value, int flags) {
  const Guard guard(*m_lock);
  // A live property that reads as T, or has T's kind of cell, refuses the add; one that is marked
  // deleted counts as absent.
  if (TypeHolder::ConstPtr cell; GetPropW(id, cell) && !cell->isPropBitSet(ePropDelete)) {
    // Another kind goes on to the setter, which reports it. A double that is no date must not.
    T stored{};
    int storedFlags = 0;
    if (GetTyped(id, stored, storedFlags) || cell->getKind() == kAccess<T>.kind) return false;
  }
  const auto write = [&] { return (this->*kAccess<T>.write)(id, value, flags | kDirty) != 0; };
  return WriteNew(id, write) && NoteWrite(id);
}

template <class T>
bool CPropWireObject::SetTyped(int id, const T& value) {
  const Guard guard(*m_lock);
  T stored{};
  int flags = 0;
  // Reached when the property is missing or does not read as T; AddTyped sorts out which.
  if (!GetTyped(id, stored, flags)) return AddTyped(id, value, 0);
  // A NaN differs from itself, so setting a double to NaN again counts as a change.
  if (stored == value) return Revive(id, flags);
  return (this->*kAccess<T>.write)(id, value, FlagsAfterChange(flags)) && NoteWrite(id);
}

#define VEK_DEFINE_GETTER(T)                                              \
  bool CPropWireObject::GetProperty(int id, T& value, int& flags) const { \
    return GetTyped(id, value, flags);                                    \
  }
VEK_DEFINE_GETTER(SWCharString)
VEK_DEFINE_GETTER(std::int32_t)
VEK_DEFINE_GETTER(std::int16_t)
VEK_DEFINE_GETTER(double)
VEK_DEFINE_GETTER(SDateTime)
#undef VEK_DEFINE_GETTER

bool CPropWireObject::GetProperty(int id, bool& value, int& flags) const {
  // Unlike the other getters, this one gives false on failure instead of leaving the caller's
  // value alone.
  value = false;
  return GetTyped(id, value, flags);
}

// T is named explicitly because a `const char16_t*` argument must become an SWCharString to find
// its accessors.
#define VEK_DEFINE_SETTERS(Parameter, T)                                  \
  bool CPropWireObject::AddProperty(int id, Parameter value, int flags) { \
    return AddTyped<T>(id, value, flags);                                 \
  }                                                                       \
  bool CPropWireObject::SetProperty(int id, Parameter value) { return SetTyped<T>(id, value); }
VEK_DEFINE_SETTERS(const SWCharString&, SWCharString)
VEK_DEFINE_SETTERS(const char16_t*, SWCharString)
VEK_DEFINE_SETTERS(std::int32_t, std::int32_t)
VEK_DEFINE_SETTERS(bool, bool)
VEK_DEFINE_SETTERS(std::int16_t, std::int16_t)
VEK_DEFINE_SETTERS(double, double)
VEK_DEFINE_SETTERS(const SDateTime&, SDateTime)
#undef VEK_DEFINE_SETTERS

// Here and in `GetPropertyFlags` the mapped bag is asked after the lock has gone: two trees may
// each map a bag of the other.
bool CPropWireObject::GetProperty(PropKey key, VARIANT& value, int& flags) const {
  if (const Guard guard(*m_lock); GetPropVARIANT(key, value, &flags, &m_timeZone)) {
    // A property deleted here hides the mapped bag's property of the same key: the mapped bag is
    // asked only when this bag has none to read.
    return !(flags & kDeleted);
  }
  return m_mappedProperties && m_mappedProperties->GetProperty(key, value, flags);
}

bool CPropWireObject::GetPropertyFlags(int id, int& flags) const {
  {
    // The inner block ends the guard before the mapped bag is asked.
    const Guard guard(*m_lock);
    if (TypeHolder::ConstPtr cell; GetPropW(id, cell)) {
      if (cell->isPropBitSet(ePropDelete)) return false;
      flags = cell->getFlag();
      return true;
    }
  }
  return m_mappedProperties && m_mappedProperties->GetPropertyFlags(id, flags);
}

bool CPropWireObject::AddProperty(PropKey key, const VARIANT& value, int flags, bool markDirty) {
  const Guard guard(*m_lock);
  // Stricter than AddTyped: a live property of any kind refuses the add.
  if (isExistingPropName(key) && !HasFlag(*this, key.id, ePropDelete)) return false;

  // With `markDirty` false a dirty bit in the caller's flags still stays; the deletion bit goes
  // either way.
  flags = markDirty ? FlagsAfterChange(flags) : flags & ~kDeleted;
  if (!WriteNew(key.id, [&] { return SetPropVARIANT(key, value, flags, &m_timeZone) != 0; })) {
    return false;
  }
  // Needed without `markDirty` too, since the write may have cut off a cached view.
  CurrentView(key.id);
  if (markDirty) MarkParentDirty(key.id);
  SetSpecialProperties(key.id, value);
  return true;
}

bool CPropWireObject::SetProperty(PropKey key, const VARIANT& value) {
  const Guard guard(*m_lock);
  ScopedVariant stored, converted;
  int flags = 0;
  if (!GetPropVARIANT(key, stored, &flags, &m_timeZone)) return AddProperty(key, value, 0, true);

  // The property keeps its stored type. If it holds a VT_I4 of 5, the text "5" converts to 5 and
  // counts as no change.
  const bool isConverted = SUCCEEDED(VariantChangeType(&converted, &value, 0, stored.vt));
  if (isConverted && AreEqual(stored, converted)) return Revive(key.id, flags);

  const bool isWritten = isConverted &&
                         SetPropVARIANT(key, converted, FlagsAfterChange(flags), &m_timeZone) &&
                         NoteWrite(key.id);
  SetSpecialProperties(key.id, value);
  return isWritten;
}

void CPropWireObject::SetSpecialProperties(int, const VARIANT&) {}

bool CPropWireObject::RemoveProperty(const SWCharStringCI& name) {
  return RemoveProperty(LookupProperty(name));
}

bool CPropWireObject::RemoveProperty(int id) {
  const Guard guard(*m_lock);
  // A bag with a parent loses the property at once. One without keeps the cell and marks it
  // deleted and dirty, so that the removal can still be reported.
  if (m_parent) return CPropWireObject::RemoveLocalProperty(id);
  DropView(id);
  // Removing a property that is already marked deleted returns false and marks nothing again.
  return !HasFlag(*this, id, ePropDelete) && ChangeFlags(id, kDirty | kDeleted, 0) && NoteWrite(id);
}

bool CPropWireObject::RemoveLocalProperty(int id) {
  const Guard guard(*m_lock);
  DropView(id);
  // The property leaves no mark of its own, so the dirty marks on the parents are what shows the
  // change.
  MarkParentDirty(id);
  return RemovePropW(id);
}

bool CPropWireObject::RenameProperty(const SWCharStringCI& oldName, const SWCharStringCI& newName) {
  const Guard guard(*m_lock);
  const int to = LookupProperty(newName);
  // A target that is marked deleted is refused before anything moves.
  return !HasFlag(*this, to, ePropDelete) && MoveProperty(LookupProperty(oldName), to);
}

bool CPropWireObject::MoveProperty(int from, int to) {
  // Taken out of the cache first, or RemoveProperty would detach the view instead of letting it
  // move along.
  const Ptr view = TakeView(from);
  TypeHolder::Ptr cell;
  if (!GetWriteProp(from, cell)) return false;

  // `cell` is held here, so a removal that only marks the property marks a clone.
  RemoveProperty(from);
  // A view of the value that is about to be replaced must not stay attached.
  DropView(to);
  cell->setPropBit(ePropDirty);
  // Gives up the local reference, so that this function no longer shares the cell when AttachView
  // updates the property.
  SetPropW(to, std::exchange(cell, nullptr));
  if (view) AttachView(to, view);
  return true;
}

bool CPropWireObject::CopyProperty(int id, const CSmartRefCountPtr<const CWireObject>& source,
                                   const VARIANT* specialValue) {
  const Guard guard(*m_lock);
  const bool isCopied = CopyProp(id, source, false);
  // The view goes even if the copy failed; the next GetPropertyBag makes a new one from what the
  // property then holds.
  DropView(id);
  if (isCopied && specialValue) SetSpecialProperties(id, *specialValue);
  return isCopied;
}

void CPropWireObject::GetPropertyArray(ZQArray<PropertyArrayElement>& array) const {
  GetPropertyArrayHelper(array, false);
}

void CPropWireObject::GetHiddenPropertyArray(ZQArray<PropertyArrayElement>& array) const {
  GetPropertyArrayHelper(array, true);
}

void CPropWireObject::GetPropertyArrayHelper(ZQArray<PropertyArrayElement>& array,
                                             bool hidden) const {
  const Guard guard(*m_lock);
  array.clear();
  for (const auto& [id, cell] : GetPropertyIteratorNoDeletes()) {
    // Lists either the hidden properties or the others, never both; deleted ones do not come up in
    // this iteration.
    if (cell->isPropBitSet(ePropHidden) != hidden) continue;
    array.push_back({{}, id});
    LookupProperty(id, array.back().m_name);
  }
}

}  // namespace Veklibhelper500
