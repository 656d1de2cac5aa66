#include <algorithm>
#include <optional>
#include <string_view>

#include "platform/base/format.h"
#include "platform/base/trace.h"
#include "veklibhelper/bag/nesting.h"
#include "veklibhelper/bag/text_format.h"
#include "veklibhelper/bag/typed_access.h"
#include "veklibhelper/values/property_name_map.h"
#include "veklibhelper/values/value_conversions.h"
#include "veklibhelper/values/value_traits.h"
#include "veklibhelper/wireob_holder.h"

namespace Veklibhelper500 {

using namespace Nimbra500;

namespace {

constexpr char kTraceSource[] = "wireob";
constexpr int kBagFlag = CWireObject::FlagOf(CWireObject::ePropBag);
constexpr int kDateFlag = CWireObject::FlagOf(CWireObject::ePropDateTime);

constexpr char kStringSetter[] = "SetPropString(SWCharString&)";
constexpr char kNoBagMessage[] = "SetPropBag() - wrong prop type! ProgBag expected!";

// The bag's own cell for `id`, which is an empty nested bag if there was none. Null, with a report
// in the name of `operation`, if a new one would lie too deep; null if the bag did not keep it.
TypeHolder::Ptr OwnCellOrNewBag(CWireObject& bag, int id, const char* operation) {
  TypeHolder::Ptr cell;
  if (bag.GetWriteProp(id, cell)) return cell;
  // A shared cell that could not be cloned, or whose clone the bag refused, must not be written.
  if (bag.isExistingPropName(id)) return nullptr;
  cell = MakeRef<WireObjectHolder>();
  if (NestingCheck check; !check.Store(bag, *cell)) {
    VEK_ASSERT(false, "%1 - %2!", operation, kTooDeepMessage);
    return nullptr;
  }
  bag.SetPropW(id, cell);
  // The cell handed out is the one that the bag keeps: a derived bag may store another, or none.
  cell = nullptr;
  return bag.GetWriteProp(id, cell) ? cell : nullptr;
}

// Whether assigning `value` to `cell` keeps the nesting within its limit. The assignment itself
// refuses too, but cannot say so.
bool FitsAssignment(const TypeHolder& cell, const TypeHolder& value) {
  const auto* target = dynamic_cast<const WireObjectHolder*>(&cell);
  const auto* source = dynamic_cast<const WireObjectHolder*>(&value);
  NestingCheck check;
  return !target || !source || check.Assign(*target, *source);
}

}  // namespace

// One write to one property. An existing cell is made the bag's own before anything is checked. The
// operations that end the write give the setter's result.
class CWireObject::PropertyWrite {
 public:
  PropertyWrite(CWireObject& bag, int id) : m_bag(bag), m_id(id) {
    if (!bag.GetWriteProp(id, m_cell)) m_cell = nullptr;
  }

  template <class T>
  static int SetTyped(CWireObject& bag, int id, const TypedAccess<T>& access, T value, int flags) {
    PropertyWrite write(bag, id);
    flags |= access.impliedFlags;
    if (write.IsNew()) return write.Add(NewCell(value), flags);
    if (write.IsReadOnly()) return write.RefuseReadOnly(FormatText("%1()", access.setter));
    if (write.Cell().getKind() != kTraits<T>.kind) {
      return write.RefuseKind(
          FormatText("%1() - wrong prop type! %2 expected!", access.setter, access.holderName));
    }
    static_cast<ValueHolder<T>&>(write.Cell()).setValue(value);
    return write.Commit(flags);
  }

  static TypeHolder::Ptr NewCell(const auto& value) {
    return TypeHolder::CreateTypeHolder(value, TypeHolder::eUrlVersion3);
  }

  bool IsNew() const { return !m_cell; }
  bool IsReadOnly() const { return m_cell->isPropBitSet(ePropReadOnly); }
  bool IsFlaggedAsBag() const { return m_cell->isPropBitSet(ePropBag); }
  TypeHolder& Cell() const { return *m_cell; }

  // Gives the cell, whose value is set, its flags. Only its kind decides about the bag flag.
  int Commit(int flags) {
    m_cell->setFlag(m_cell->getKind() == tcPropBag ? flags | kBagFlag : flags & ~kBagFlag);
    return 1;
  }

  int Add(TypeHolder::Ptr cell, int flags) {
    // A property that is there after all is a shared one that could not be cloned.
    if (!cell || m_bag.m_properties.Find(m_id & kPropertyIdMask)) return 0;
    m_cell = std::move(cell);
    Commit(flags);
    return m_bag.StoreNested(m_id, m_cell, "SetPropBag()");
  }

  int ReplaceBag(const SAsciiString& text, int flags) {
    auto* holder = dynamic_cast<WireObjectHolder*>(m_cell.Get());
    if (!holder) return RefuseKind(kNoBagMessage);
    return holder->AcceptText(text) ? Commit(flags) : 0;
  }

  // Adds or replaces a nested bag, but only with text that its reader reads whole where the bag
  // lies: any other would lose part of the bag once it is read. The reader says what it refuses.
  int SetReadableBag(const SAsciiString& text, int flags) {
    if (!IsNew()) return ReplaceBag(text, flags);
    TypeHolder::Ptr cell = m_bag.MakeCheckedBagCell(text);
    return cell ? Add(std::move(cell), flags) : 0;
  }

  // The same for wide text, which `door` gives as it came.
  int SetReadableWideBag(WideText text, int flags, const char* door) {
    const std::optional<SAsciiString> bagText = BagTextFromWide(text, door);
    return bagText ? SetReadableBag(*bagText, flags) : 0;
  }

  int Refuse(NarrowText message, short kind = 0) const {
    return VEK_ASSERT(false, m_bag.BuildAssertMSG(m_id, ToSWCharString(message), kind));
  }
  int RefuseKind(NarrowText message) const { return Refuse(message, m_cell->getKind()); }
  int RefuseReadOnly(NarrowText setter) const {
    return Refuse(FormatText("%1 - can't update readonly property!", setter));
  }

 private:
  CWireObject& m_bag;
  int m_id;
  TypeHolder::Ptr m_cell;
};

int CWireObject::SetPropLong(PropKey key, std::int32_t value, int flags) {
  return PropertyWrite::SetTyped(*this, key.id, kLongAccess, value, flags);
}

int CWireObject::SetPropInt64(PropKey key, std::int64_t value, int flags) {
  return PropertyWrite::SetTyped(*this, key.id, kInt64Access, value, flags);
}

int CWireObject::SetPropShort(PropKey key, std::int16_t value, int flags) {
  return PropertyWrite::SetTyped(*this, key.id, kShortAccess, value, flags);
}

int CWireObject::SetPropDouble(PropKey key, double value, int flags) {
  return PropertyWrite::SetTyped(*this, key.id, kDoubleAccess, value, flags);
}

int CWireObject::SetPropBoolean(PropKey key, int value, int flags) {
  return PropertyWrite::SetTyped(*this, key.id, kBooleanAccess, value != 0, flags);
}

int CWireObject::SetPropDateTime(PropKey key, const SDateTime& value, int flags) {
  const DATE date = zqcSDateTimeToDATE(value, STimeZone::TZ_UTC());
  return PropertyWrite::SetTyped(*this, key.id, kDateAccess, date, flags);
}

int CWireObject::SetPropString(PropKey key, const char16_t* value, int flags) {
  return SetPropString(key, SWCharString(value), flags);
}

int CWireObject::SetPropString(PropKey key, const SWCharString& value, int flags) {
  PropertyWrite write(*this, key.id);
  if (write.IsNew()) {
    if (flags & kBagFlag) return write.SetReadableWideBag(value, flags, "SetPropString()");
    return write.Add(PropertyWrite::NewCell(value), flags);
  }

  if (write.IsReadOnly()) return write.RefuseReadOnly(kStringSetter);
  if (write.IsFlaggedAsBag()) return write.SetReadableWideBag(value, flags, "SetPropString()");
  if (flags & kBagFlag) {
    return write.RefuseKind(
        "SetPropString() - can't change property type from String to Property Bag just by setting "
        "ePropBag flag. Delete it and readd it");
  }
  if (write.Cell().getKind() != CORBA_tk_wstring) {
    return write.RefuseKind("SetPropString() - wrong prop type! SWCharStringHolder expected!");
  }
  static_cast<SWCharStringHolder&>(write.Cell()).setValue(value);
  return write.Commit(flags);
}

int CWireObject::SetPropURLString(int id, const SAsciiString& text, int flags) {
  PropertyWrite write(*this, id);
  if (write.IsNew()) return write.SetReadableBag(text, flags);
  if (write.IsReadOnly()) return write.RefuseReadOnly(kStringSetter);
  if (write.IsFlaggedAsBag()) return write.SetReadableBag(text, flags);
  return write.Refuse("SetPropString(SWCharString&) - can't overwrite non propertybag!");
}

int CWireObject::SetPropAny(PropKey key, const CORBA_Any& value, int flags) {
  PropertyWrite write(*this, key.id);
  if (write.IsNew()) {
    if (SWCharString text; (flags & kBagFlag) && ReadAny(value, text)) {
      return write.SetReadableWideBag(text, flags, "SetPropAny()");
    }
    return write.Add(TypeHolder::CreateTypeHolder(value), flags) ||
           write.Refuse("SetPropAny() - creation() can't convert from CORBA_Any!");
  }

  if (write.IsReadOnly()) return write.RefuseReadOnly("SetPropAny()");
  if (write.Cell().FromAny(value)) return write.Commit(flags);
  return write.Refuse("SetPropAny() - can't convert from CORBA_Any!");
}

int CWireObject::SetPropVARIANT(PropKey key, const VARIANT& value, int flags,
                                const STimeZone* zone) {
  if (value.vt == VT_DATE || (value.vt == (VT_DATE | VT_BYREF) && value.pdate)) {
    DATE date = value.vt == VT_DATE ? value.date : *value.pdate;
    if (zone) date = zqcSDateTimeToDATE(zqcDATEToSDateTime(date, *zone), STimeZone::TZ_UTC());
    return SetPropDouble(key, date, flags | kDateFlag);
  }

  PropertyWrite write(*this, key.id);
  if (!write.IsNew()) {
    if (write.IsReadOnly()) return write.RefuseReadOnly("SetPropVARIANT()");
    if (value.vt == VT_BSTR && write.Cell().getKind() == tcPropBag) {
      return write.SetReadableWideBag(BstrView(value.bstrVal), flags, "SetPropVARIANT()");
    }
    if (write.Cell().FromVariant(value)) return write.Commit(flags);
    return write.Refuse("SetPropVARIANT() - can't convert from VARIANT!");
  }

  if (flags & kBagFlag) {
    if (value.vt == VT_BSTR) {
      return write.SetReadableWideBag(BstrView(value.bstrVal), flags, "SetPropVARIANT()");
    }
    return write.Refuse("SetPropVARIANT() - creation can't convert non-BSTR to propBag!");
  }
  return write.Add(TypeHolder::CreateTypeHolder(value), flags) ||
         write.Refuse("SetPropVARIANT() - creation can't convert from VARIANT!");
}

int CWireObject::SetPropWireProp(int id, const TypeHolder& value) {
  PropertyWrite write(*this, id);
  if (NestingCheck::IsRefused(value))
    return write.Refuse(FormatText("SetPropWireProp() - %1!", kRefusedMessage));
  if (write.IsNew()) {
    return write.Add(TypeHolder::CreateTypeHolder(value, TypeHolder::eUrlVersionNone),
                     value.getFlag());
  }
  if (write.IsReadOnly()) return write.RefuseReadOnly("SetPropWireProp()");
  if (!FitsAssignment(write.Cell(), value)) {
    return write.Refuse(FormatText("SetPropWireProp() - %1!", kTooDeepMessage));
  }

  // The assignment itself reports a cell of another kind, and may free `value`.
  const bool isSameKind = write.Cell().getKind() == value.getKind();
  write.Cell() = value;
  return isSameKind;
}

CWireObject& CWireObject::SetPropBag(PropKey key, int flags) {
  const TypeHolder::Ptr cell = OwnCellOrNewBag(*this, key.id, "SetPropBag()");
  if (!cell) ThrowPropError<PropError>(key.id);
  if (cell->isPropBitSet(ePropReadOnly)) {
    VEK_ASSERT(false, BuildAssertMSG(key.id, u"SetPropBag() - can't update readonly property!"));
    ThrowPropError<ReadOnlyProperty>(key.id);
  }
  auto* holder = dynamic_cast<WireObjectHolder*>(cell.Get());
  if (!holder) {
    VEK_ASSERT(false, BuildAssertMSG(key.id, ToSWCharString(kNoBagMessage), cell->getKind()));
    ThrowPropError<WrongPropType>(key.id, cell->getKind(), tcPropBag);
  }

  if (flags != 0) holder->setFlag(flags | kBagFlag);
  return DecodedBag(key.id, holder->value());
}

bool UnsetPropBitBag(CWireObject& bag, int id, short bit) try {
  const TypeHolder::Ptr cell = OwnCellOrNewBag(bag, id, "UnsetPropBitBag()");
  if (!cell || cell->isPropBitSet(CWireObject::ePropReadOnly)) return false;
  if (!dynamic_cast<WireObjectHolder*>(cell.Get())) return false;
  if (bit != 0) {
    cell->unsetPropBit(bit);
    cell->setPropBit(CWireObject::ePropBag);
  }
  return true;
} catch (const std::bad_alloc&) {
  return false;
}

}  // namespace Veklibhelper500
