// A bag as a sequence of the interface's property records.

#include <optional>
#include <utility>
#include <vector>

#include "idl/VEK.h"
#include "platform/base/int_cast.h"
#include "platform/base/trace.h"
#include "veklibhelper/bag/filters.h"
#include "veklibhelper/bag/nesting.h"
#include "veklibhelper/bag/text_format.h"
#include "veklibhelper/values/record_codec.h"
#include "veklibhelper/values/value_conversions.h"
#include "veklibhelper/wireob.h"

namespace Veklibhelper500 {

using namespace Nimbra500;

namespace {

constexpr char kTraceSource[] = "wireob";

int FillSequence(const PropertyMap& properties, OBVarSeq<VEK_property>& seq, std::size_t& size,
                 TypeHolder::UrlVersion version, auto takes) {
  seq.length(0);
  seq.reserve(int_cast<CORBA_ULong>(properties.size()));
  size = 0;
  for (const auto& [id, cell] : properties) {
    if (!takes(*cell)) continue;
    size += cell->getSize();
    VEK_property& record = seq.append();
    record.name =
        NameForWriting(id, kTraceSource, "CWireObject::LookupProperty(iter.GetKey(),name)").c_str();
    cell->ToAny(record.value, version);
    record.flag = cell->getFlag(true);
  }
  return static_cast<int>(seq.length());
}

bool IsBagRecord(const VEK_property& property) {
  return property.flag & CWireObject::FlagOf(CWireObject::ePropBag);
}

}  // namespace

CWireObject::CWireObject(const OBVarSeq<VEK_property>& properties, UrlVersion version)
    : CWireObject(version) {
  Set(properties);
}

int CWireObject::Get(OBVarSeq<VEK_property>& seq, std::size_t& size, EnumPropOptions bit,
                     bool value, UrlVersion version) const {
  return FillSequence(m_properties, seq, size, version,
                      [=](const TypeHolder& cell) { return PassesBitFilter(cell, bit, value); });
}

int CWireObject::Get(OBVarSeq<VEK_property>& seq, std::size_t& size, EnumPropOptions want,
                     EnumPropOptions refuse, UrlVersion version) const {
  if (refuse == ePropAll) {
    seq.length(0);
    return 0;
  }
  return FillSequence(m_properties, seq, size, version, [=](const TypeHolder& cell) {
    return PassesBitFilter(cell, refuse, true) && PassesBitFilter(cell, want, false);
  });
}

int CWireObject::Get(OBVarSeq<VEK_property>& seq, EnumPropOptions bit, bool value) const {
  std::size_t size = 0;
  return Get(seq, size, bit, value, TypeHolder::eUrlVersion2);
}

int CWireObject::Get(OBVarSeq<VEK_property>& seq, EnumPropOptions want,
                     EnumPropOptions refuse) const {
  std::size_t size = 0;
  return Get(seq, size, want, refuse, TypeHolder::eUrlVersion2);
}

int CWireObject::GetNonReadOnlyProperties(OBVarSeq<VEK_property>& seq) const {
  return Get(seq, ePropReadOnly, true);
}

// A nested bag's text goes through the check of every other way in: the reader must read it whole
// where it will lie. A value that is no wide text is kept as what it is, as `SetPropAny` keeps it.
TypeHolder::Ptr CWireObject::MakeCellOf(const VEK_property& property) const {
  SWCharString text;
  if (!IsBagRecord(property) || !ReadAny(property.value, text)) {
    return TypeHolder::CreateTypeHolder(property.value);
  }
  const std::optional<SAsciiString> bagText = BagTextFromWide(text, "CWireObject::Set()");
  return bagText ? MakeCheckedBagCell(*bagText) : nullptr;
}

void CWireObject::Set(const VEK_property& property) {
  const TypeHolder::Ptr cell = MakeCellOf(property);
  // The reader has said why it refused a nested bag's text.
  if (!cell && IsBagRecord(property)) return;
  Store(property, cell);
}

void CWireObject::Store(const VEK_property& property, const TypeHolder::Ptr& cell) {
  if (!VEK_ASSERT(cell, ReportedAs("prop != NULL"))) return;
  // A value that stayed what it was is no nested bag, whatever its record's flags say.
  const int notABag = cell->getKind() == tcPropBag ? 0 : FlagOf(ePropBag);
  cell->setFlag(property.flag & ~notABag);
  StoreNested(LookupProperty(property.name.view()), cell, "Set()");
}

// Every record is made before the bag is emptied, so that a refused one leaves it as it was.
void CWireObject::Set(const OBVarSeq<VEK_property>& seq, EnumPropOptions bit, bool value) {
  std::vector<std::pair<const VEK_property*, TypeHolder::Ptr>> records;
  records.reserve(seq.length());
  for (const VEK_property& property : seq) {
    if (bit != ePropAll && static_cast<bool>(property.flag & FlagOf(bit)) == value) continue;
    TypeHolder::Ptr cell = MakeCellOf(property);
    if (!cell && IsBagRecord(property)) {
      VEK_ASSERT(false, "CWireObject::Set() - %1!", kRefusedMessage);
      return;
    }
    records.emplace_back(&property, std::move(cell));
  }
  RemoveAll();
  m_properties.Expect(records.size());
  for (const auto& [property, cell] : records) Store(*property, cell);
}

}  // namespace Veklibhelper500
