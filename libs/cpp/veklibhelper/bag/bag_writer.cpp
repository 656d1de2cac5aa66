#include "platform/base/url_codec.h"
#include "veklibhelper/bag/text_format.h"
#include "veklibhelper/values/record_codec.h"
#include "veklibhelper/wireob.h"
#include "veklibhelper/wireob_holder.h"

namespace Veklibhelper500 {

using namespace Nimbra500;

namespace {

constexpr std::size_t kCharactersPerProperty = 50;
constexpr std::uint32_t kDirty = CWireObject::FlagOf(CWireObject::ePropDirty);
constexpr std::uint32_t kWrittenBits = TypeHolder::BITMASK_NOTVERSIONDELTA;

// An any has no text, and a record without one would stop a reader.
bool IsWritten(const PropertyMap::Entry& entry, const ZQSet<int>& skip) {
  return entry.cell->getKind() != CORBA_tk_any && !skip.contains(entry.id);
}

SAsciiString MakeText(const CWireObject& bag, std::uint32_t mask, std::uint32_t exclude,
                      std::uint32_t require) {
  SAsciiString text;
  CWireObject::EncodeAllocateString(text, bag.GetCount());
  bag.EncodeAndAppendToString(text, mask, exclude, require, {});
  return text;
}

SWCharString MakeV1Text(const CWireObject& bag) {
  SWCharString text;
  bag.EncodeAndAppendToString_V1(text, 0xFFFFFFFF, {});
  return text;
}

// The first record of V2 text begins with ":" in place of its "&".
void AppendFirstV2Record(SAsciiString& text, const PropertyMap::Entry& entry, std::uint32_t mask) {
  SAsciiString record;
  entry.cell->AppendRecord(record, entry.id, mask, 0, TypeHolder::eUrlVersion2);
  text << ':';
  if (!record.empty()) text << record.view().substr(1);
}

// The V1 bag that a nested bag's cell holds decoded, if any. Text that is not decoded yet is
// written as it came.
CSmartRefCountPtr<const CWireObject> DecodedV1Bag(const TypeHolder& cell) {
  const auto* holder = dynamic_cast<const WireObjectHolder*>(&cell);
  if (!holder || holder->isString()) return nullptr;
  CSmartRefCountPtr<const CWireObject> bag = holder->value();
  return bag && bag->GetUrlVersion() == TypeHolder::eUrlVersion1 ? bag : nullptr;
}

}  // namespace

SAsciiString CWireObject::MakeURLA(std::uint32_t exclude, std::uint32_t require) const {
  if (m_urlVersion == TypeHolder::eUrlVersion1) return NarrowBagText(MakeV1Text(*this));
  return MakeText(*this, kWrittenBits, exclude, require);
}

SWCharString CWireObject::MakeURLW() const {
  if (m_urlVersion == TypeHolder::eUrlVersion1) return MakeV1Text(*this);
  return WidenBagText(MakeText(*this, kWrittenBits, 0, 0));
}

SAsciiString CWireObject::MakeURLADelta(std::uint32_t exclude, std::uint32_t require) const {
  return MakeText(*this, kWrittenBits & ~kDirty, exclude, require | kDirty);
}

SAsciiString CWireObject::MakeURLADeltaKeepDirtyFlag(std::uint32_t exclude,
                                                     std::uint32_t require) const {
  return MakeText(*this, kWrittenBits, exclude, require | kDirty);
}

SImmutableBuffer CWireObject::MakeURLB(const PackOptions&, const SSimpleBuffer&) const {
  return {};
}
SImmutableBuffer CWireObject::MakeURLB(const PackOptions&) const { return {}; }
SImmutableBuffer CWireObject::MakeURLB() const { return MakeURLB(PackOptions()); }

void CWireObject::EncodeAndAppendToString(SAsciiString& text, std::uint32_t mask,
                                          std::uint32_t exclude, std::uint32_t require,
                                          const ZQSet<int>& skip) const {
  const bool isV2 = m_urlVersion == TypeHolder::eUrlVersion2;
  const UrlVersion version = isV2 ? TypeHolder::eUrlVersion2 : TypeHolder::eUrlVersion3;

  bool isFirst = true;
  for (const auto& entry : m_properties) {
    const std::uint32_t flags = entry.cell->getFlag();
    if ((flags & exclude) || (require & ~flags) || !IsWritten(entry, skip)) continue;

    if (isFirst) EncodeInitializeString(text, version);
    if (isFirst && isV2) {
      AppendFirstV2Record(text, entry, mask);
    } else {
      entry.cell->AppendRecord(text, entry.id, mask, 0, version);
    }
    isFirst = false;
  }
}

void CWireObject::EncodeAndAppendToString(SAsciiString& text, const ZQSet<int>& skip) const {
  EncodeAndAppendToString(text, kWrittenBits, 0, 0, skip);
}

void CWireObject::EncodeAndAppendToString_V1(SWCharString& text, std::uint32_t mask,
                                             const ZQSet<int>& skip) const {
  if (m_properties.empty()) return;
  if (text.empty()) EncodeAllocateString(text, GetCount());
  AppendV1Text(text, mask, skip, 0);
}

// A nested bag's text is its value, escaped once more than the text around it. Writing it in the
// same pass, at its depth, costs what it adds to the text; making it whole and escaping it at
// each level would cost the cube of the depth.
void CWireObject::AppendV1Text(SWCharString& text, std::uint32_t mask, const ZQSet<int>& skip,
                               int escapes) const {
  if (m_properties.empty()) return;
  const auto append = [&](WideText piece, int times) {
    CNameValuePairs::URLStrEncodeAppend(text, piece, times);
  };
  append(kWideV1Prefix, escapes);

  bool isFirst = true;
  for (const auto& entry : m_properties) {
    if (!IsWritten(entry, skip)) continue;
    if (!std::exchange(isFirst, false)) append(u"&", escapes);

    append(NameForWriting(entry.id, "wireob", "CWireObject::LookupProperty(iter.GetKey(),name)"),
           escapes + 1);
    append(u"=", escapes);
    if (const auto bag = DecodedV1Bag(*entry.cell)) {
      bag->AppendV1Text(text, 0xFFFFFFFF, {}, escapes + 1);
    } else {
      SWCharString value;
      entry.cell->ToString(value);
      append(value, escapes + 1);
    }
    if (escapes == 0) {
      entry.cell->AppendStringFlagKind(text, mask);
    } else {
      SWCharString suffix;
      entry.cell->AppendStringFlagKind(suffix, mask);
      append(suffix, escapes);
    }
  }
}

void CWireObject::EncodeInitializeString(SAsciiString& text, UrlVersion version) {
  text << (version == TypeHolder::eUrlVersion2 ? '2' : '3');
}

void CWireObject::EncodeAllocateString(SAsciiString& text, std::size_t count) {
  text.reserve(kCharactersPerProperty * count);
}

void CWireObject::EncodeAllocateString(SWCharString& text, std::size_t count) {
  text.reserve(kCharactersPerProperty * count);
}

}  // namespace Veklibhelper500
