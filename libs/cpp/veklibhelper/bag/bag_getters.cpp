/*
 * Reads properties out of a bag, as typed values, as text, as variants or as nested bags, and
 * answers what type a property has. Each lookup by id goes through a cell that is held for the
 * length of the call. The typed getters share `GetTyped`, which insists on the exact type, while
 * the text and variant getters convert and treat cells flagged as dates apart. Failure is a zero
 * result, except in `GetPropBag`, which returns a reference and so has to throw.
 */
#include <optional>

#include "platform/base/trace.h"
#include "veklibhelper/bag/cells.h"
#include "veklibhelper/bag/typed_access.h"
#include "veklibhelper/values/value_traits.h"
#include "veklibhelper/wireob_holder.h"

namespace Veklibhelper500 {

using namespace Nimbra500;

namespace {

constexpr char kTraceSource[] = "wireob";

int HasKind(const CWireObject& bag, int id, CORBA_TCKind kind) {
  const TypeHolder::ConstPtr cell = FindCell(bag, id);
  return cell && cell->getKind() == kind;
}

// A missing property quietly gives 0, while one of another type also raises an assertion. In both
// cases `value` and `flags` keep what the caller put there, so a default set beforehand survives.
template <class T>
int GetTyped(const CWireObject& bag, int id, const TypedAccess<T>& access, auto& value,
             int* flags) {
  const TypeHolder::ConstPtr cell = FindCell(bag, id);
  if (!cell) return 0;
  // Some types share a kind and differ only by flag, so the kind alone is not enough. The mask
  // leaves the implied flags that the cell lacks: implied 4 with cell flags 1 leaves 4 and is
  // refused, with cell flags 5 it leaves 0. The `static_cast` below relies on the kind having
  // matched.
  if (cell->getKind() != kTraits<T>.kind || (access.impliedFlags & ~cell->getFlag())) {
    return VEK_ASSERT(false, "%1 is not a property of type %2.", id, access.typeName);
  }
  value = static_cast<const ValueHolder<T>&>(*cell).value();
  if (flags) *flags = cell->getFlag();
  return 1;
}

// For a cell flagged as a date that yields no date, this gives false and leaves `text` alone.
// Dates come out in local time, unlike those of `Dump`, which are in UTC.
bool TextOfCell(const TypeHolder& cell, std::u16string_view datePattern, SWCharString& text) {
  if (!IsFlaggedAsDate(cell)) return cell.ToString(text);
  const std::optional<DATE> date = DateOf(cell);
  if (date) text = MomentOf(*date).Format(datePattern, STimeZone::TZ_Local());
  return date.has_value();
}

}  // namespace

int CWireObject::GetPropLong(PropKey key, std::int32_t& value, int* flags) const {
  return GetTyped(*this, key.id, kLongAccess, value, flags);
}

int CWireObject::GetPropInt64(PropKey key, std::int64_t& value, int* flags) const {
  return GetTyped(*this, key.id, kInt64Access, value, flags);
}

int CWireObject::GetPropShort(PropKey key, std::int16_t& value, int* flags) const {
  return GetTyped(*this, key.id, kShortAccess, value, flags);
}

int CWireObject::GetPropDouble(PropKey key, double& value, int* flags) const {
  return GetTyped(*this, key.id, kDoubleAccess, value, flags);
}

int CWireObject::GetPropBoolean(PropKey key, int& value, int* flags) const {
  return GetTyped(*this, key.id, kBooleanAccess, value, flags);
}

int CWireObject::GetPropDateTime(PropKey key, SDateTime& value, int* flags) const {
  DATE date = 0;
  if (!GetTyped(*this, key.id, kDateAccess, date, flags)) return 0;
  value = MomentOf(date);
  return 1;
}

int CWireObject::GetPropString(PropKey key, SWCharString& value, int* flags) const {
  const TypeHolder::ConstPtr cell = FindCell(*this, key.id, flags);
  return cell && TextOfCell(*cell, u"yyyy-MM-dd HH:mm:ss", value);
}

int CWireObject::GetPropAny(PropKey key, CORBA_Any& value, int* flags) const {
  const TypeHolder::ConstPtr cell = FindCell(*this, key.id, flags);
  return cell && cell->ToAny(value, TypeHolder::eUrlVersion3);
}

// `value` must be initialized before the call, since `VariantClear` releases whatever it holds.
// Without a `zone` a date is handed over just as it is stored.
int CWireObject::GetPropVARIANT(PropKey key, VARIANT& value, int* flags,
                                const STimeZone* zone) const {
  const TypeHolder::ConstPtr cell = FindCell(*this, key.id, flags);
  if (!cell) return 0;
  if (!IsFlaggedAsDate(*cell)) {
    if (cell->ToVariant(value)) return 1;
    VariantClear(&value);
    return 0;
  }

  const std::optional<DATE> date = DateOf(*cell);
  if (!date) return 0;
  VariantClear(&value);
  value.vt = VT_DATE;
  value.date = zone ? zqcSDateTimeToDATE(MomentOf(*date), *zone) : *date;
  return 1;
}

// A missing cell needs no test of its own, because `dynamic_cast` turns a null pointer into null.
int CWireObject::GetPropURLString(int id, SAsciiString& text, int* flags) const {
  const TypeHolder::ConstPtr cell = FindCell(*this, id);
  const auto* holder = dynamic_cast<const WireObjectHolder*>(cell.Get());
  if (!holder || !holder->isPropBitSet(ePropBag)) return 0;
  holder->ToString(text);
  if (flags) *flags = holder->getFlag();
  return 1;
}

// The live cell wins; a deleted one is looked up only if there is none and the caller asked for
// it.
int CWireObject::GetPropWireProp(int id, TypeHolder::ConstPtr& cell, bool withDeleted) const {
  return GetPropW(id, cell) || (withDeleted && GetPropDeleted(id, cell));
}

const CWireObject& CWireObject::GetPropBag(PropKey key) const {
  const TypeHolder::ConstPtr cell = FindCell(*this, key.id);
  if (!cell) ThrowPropError<PropNotFound>(key.id);
  const auto* holder = dynamic_cast<const WireObjectHolder*>(cell.Get());
  if (!holder) ThrowPropError<WrongPropType>(key.id, cell->getKind(), tcPropBag);
  return DecodedBag(key.id, holder->value());
}

int CWireObject::isExistingPropName(PropKey key) const {
  return FindCell(*this, key.id) != nullptr;
}

int CWireObject::isStringProp(PropKey key) const {
  return HasKind(*this, key.id, CORBA_tk_wstring);
}
int CWireObject::isLongProp(PropKey key) const { return HasKind(*this, key.id, CORBA_tk_long); }
int CWireObject::isBoolProp(PropKey key) const { return HasKind(*this, key.id, CORBA_tk_boolean); }
int CWireObject::isBagProp(PropKey key) const { return HasKind(*this, key.id, tcPropBag); }

// Goes by the flag and not by the kind, as a date has no kind to itself.
int CWireObject::isDateTimeProp(PropKey key) const {
  const TypeHolder::ConstPtr cell = FindCell(*this, key.id);
  return cell && IsFlaggedAsDate(*cell);
}

SWCharString CWireObject::FormatPropString(WideText format) const {
  SWCharString result;
  while (true) {
    const std::size_t opening = format.find(u'%');
    // Without any "%", `opening` is `npos` and `opening + 1` wraps to 0; this search then fails as
    // well, and the rest is copied as it stands.
    const std::size_t closing = format.find(u'%', opening + 1);
    if (closing == format.npos) return result << format;

    const std::u16string_view name = format.substr(opening + 1, closing - opening - 1);
    if (const TypeHolder::ConstPtr cell = FindCell(*this, LookupProperty(name))) {
      SWCharString text;
      TextOfCell(*cell, u"yyyy-MM-dd-HH-mm-ss", text);
      result << format.substr(0, opening) << text;
      format.remove_prefix(closing + 1);
    } else {
      // No placeholder after all, so its second "%" may open one.
      result << format.substr(0, closing);
      // The second "%" stays in `format`. In "5% of %X%" the name " of " is unknown, so "5% of "
      // is copied and the next round starts at "%X%". Inserted values go straight to `result` and
      // are not searched for placeholders.
      format.remove_prefix(closing);
    }
  }
}

}  // namespace Veklibhelper500
