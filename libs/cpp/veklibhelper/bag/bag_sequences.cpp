// A bag as a sequence of the interface's property records.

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

// Null, with `isUnbalanced`, for nested-bag text that the readers would refuse once it is used,
// which would lose the bag then.
TypeHolder::Ptr MakeCellOf(const VEK_property& property, TypeHolder::UrlVersion version,
                           bool& isUnbalanced) {
  if (!(property.flag & CWireObject::FlagOf(CWireObject::ePropBag))) {
    return TypeHolder::CreateTypeHolder(property.value);
  }
  SWCharString text;
  ReadAny(property.value, text);
  const SAsciiString bagText = BagTextInUtf8(text);
  isUnbalanced = !BagTextDepth(bagText);
  return isUnbalanced ? nullptr : TypeHolder::CreateTypeHolder(bagText, version);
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

void CWireObject::Set(const VEK_property& property) {
  const int id = LookupProperty(property.name.view());
  bool isUnbalanced = false;
  // Text of another version than this bag's is read at once; its reader reports a refusal.
  const ReadRefusals refusals;
  const TypeHolder::Ptr cell = MakeCellOf(property, m_urlVersion, isUnbalanced);
  if (isUnbalanced) {
    VEK_ASSERT(false, BuildAssertMSG(id, ToSWCharString(kUnbalancedMessage)));
    return;
  }
  if (!VEK_ASSERT(cell, ReportedAs("prop != NULL")) || refusals.Any()) return;
  cell->setFlag(property.flag);
  StoreNested(id, cell, "Set()");
}

void CWireObject::Set(const OBVarSeq<VEK_property>& seq, EnumPropOptions bit, bool value) {
  RemoveAll();
  m_properties.Expect(seq.length());
  for (const VEK_property& property : seq) {
    if (bit == ePropAll || static_cast<bool>(property.flag & FlagOf(bit)) != value) Set(property);
  }
}

}  // namespace Veklibhelper500
