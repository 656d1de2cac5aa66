/*
 * Prints a bag as readable text, one line per property, with the contents of a nested bag
 * following its own line one tab further in. `Dump` walks the ids and has `LineOf` join the name,
 * value, flag words and any nonzero version delta, then calls itself for a cell that holds a bag.
 * The flag words can also be streamed alone through `PrintPair`.
 */
#include <iostream>
#include <string_view>
#include <utility>

#include "veklibhelper/bag/cells.h"
#include "veklibhelper/wireob_holder.h"

namespace Veklibhelper500 {

using namespace Nimbra500;

namespace {

constexpr std::size_t kLongestValue = 1024;

constexpr std::pair<CWireObject::EnumPropOptions, std::string_view> kFlagWords[] = {
    {CWireObject::ePropReadOnly, "read-only"},
    {CWireObject::ePropMultilingual, "multilingual"},
    {CWireObject::ePropDirty, "dirty"},
    {CWireObject::ePropDelete, "delete"},
    {CWireObject::ePropNoCopy, "no-copy"},
    {CWireObject::ePropHidden, "hidden"},
    {CWireObject::ePropEncrypted, "encrypted"},
    {CWireObject::ePropBinary, "binary"},
    {CWireObject::ePropIdList, "id-list"},
    {CWireObject::ePropWasDeleted, "was-deleted"},
    {CWireObject::ePropNoCopyButCommit, "no-copy-but-commit"},
    {CWireObject::ePropArrayKey, "array-key"},
};

// The words come in the order of `kFlagWords`: a dirty, hidden long gives " (dirty hidden)", and a
// long with none of the listed flags gives " ()".
SAnsiString FlagText(PrintPair pair) {
  const auto has = [&](auto bit) { return pair.flags & CWireObject::FlagOf(bit); };
  SAnsiString words;
  const auto add = [&](std::string_view word) { words << (words.empty() ? "" : " ") << word; };

  for (const auto& [bit, word] : kFlagWords) {
    if (has(bit)) add(word);
  }
  if (!has(CWireObject::ePropBag)) {
    // A `DATE` is a double as well, so the word is kept for doubles that are not flagged as dates.
    if (pair.kind == CORBA_tk_double && !has(CWireObject::ePropDateTime)) add("double");
    if (pair.kind == CORBA_tk_longlong) add("longlong");
  }
  return SAnsiString(" (") << words << ')';
}

SWCharString ValueText(const TypeHolder& cell, bool truncate) {
  if (cell.getKind() == tcPropBag) return u"<PropertyBag>";
  if (const std::optional<DATE> date = DateOf(cell); date && IsFlaggedAsDate(cell)) {
    return MomentOf(*date).Format(u" yyyy/MM/dd HH:mm:ss UTC", STimeZone::TZ_UTC());
  }

  SWCharString text;
  cell.ToString(text);
  // The cut comes before the quotes go on, so a string of 1500 characters prints as its first
  // 1024, the marker and then the closing quote.
  if (truncate && text.size() > kLongestValue)
    text = text.substr(0, kLongestValue) << u"<TRUNCATED>";
  if (cell.getKind() == CORBA_tk_wstring) return SWCharString(u"\"") << text << u'"';
  if (cell.getKind() == CORBA_tk_boolean) return text == u"0" ? u"false" : u"true";
  return text;
}

SAnsiString LineOf(int id, const TypeHolder& cell, int indent, bool truncate) {
  SAnsiString line;
  for (int tab = 0; tab < indent; ++tab) line << '\t';
  line << NameForDisplay(id) << ": " << ValueText(cell, truncate)
       << FlagText({static_cast<std::uint32_t>(cell.getFlag()), cell.getKind()});
  if (cell.getVersionDelta() != 0) line << " [" << cell.getVersionDelta() << ']';
  return line;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, PrintPair pair) { return out << FlagText(pair).view(); }

void CWireObject::Dump(std::ostream& out, int indent, bool truncate) const {
  CPropList ids;
  GetPropertyIds(ids);
  for (const int id : ids) {
    const TypeHolder::ConstPtr cell = FindCell(*this, id);
    if (!cell) continue;
    out << LineOf(id, *cell, indent, truncate).view() << std::endl;

    // The cast is null for a cell of another type, and a holder may have no bag; in both cases the
    // line above is all that is printed.
    const auto* holder = dynamic_cast<const WireObjectHolder*>(cell.Get());
    if (const auto nested = holder ? holder->value() : nullptr) {
      nested->Dump(out, indent + 1, truncate);
    }
  }
}

void CWireObject::Dump(bool truncate) const { Dump(std::cout, 0, truncate); }

}  // namespace Veklibhelper500
