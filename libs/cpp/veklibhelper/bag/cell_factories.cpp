// The factories that may make a nested bag. The others are beside the value cells.

#include "platform/base/trace.h"
#include "platform/base/url_codec.h"
#include "veklibhelper/bag/record_cell.h"
#include "veklibhelper/bag/text_format.h"
#include "veklibhelper/values/holder_variants.h"
#include "veklibhelper/values/record_codec.h"
#include "veklibhelper/values/value_conversions.h"
#include "veklibhelper/values/value_traits.h"
#include "veklibhelper/wireob_holder.h"

namespace Veklibhelper500 {

using namespace Nimbra500;

namespace {

constexpr char kTraceSource[] = "typeholder";

// V1 text may give a nested bag the kind -1.
constexpr CORBA_TCKind kOldBagKind = static_cast<CORBA_TCKind>(-1);

TypeHolder::Ptr MakeBagCell(const auto& source, TypeHolder::UrlVersion version) {
  if (version >= TypeHolder::eUrlVersion3) return MakeCell<WireObjectHolder>(source);
  if (version == TypeHolder::eUrlVersion2) return MakeCell<WireObjectHolderV2>(source);
  return MakeCell<WireObjectHolderV1>(source);
}

TypeHolder::Ptr RefuseKind(CORBA_TCKind kind) {
  VEK_ASSERT(false,
             "%1 type is invalid - TypeHolder::CreateTypeHolder(const SWCharString& stringValue, "
             "CORBA_TCKind kind) ",
             static_cast<std::int32_t>(kind));
  return nullptr;
}

// A number of any kind is 0 if its record has no value, in V1 text too.
TypeHolder::Ptr MakeCellOfKind(NarrowText text, CORBA_TCKind kind, TypeHolder::UrlVersion version,
                               CellSlab* slab) {
  return ForKind(
      kind,
      [&]<class T>(T value) -> TypeHolder::Ptr {
        if constexpr (kIsText<T>) {
          return MakeValueCell<T>(
              slab ? slab->DecodeText(text) : CNameValuePairs::URLStrDecode(text), version, slab);
        } else {
          if (!text.empty() && !ReadNumber<std::uint32_t>(text, value)) return nullptr;
          return MakeValueCell<T>(value, version, slab);
        }
      },
      [&] {
        if (kind == tcPropBag) return MakeBagCell(SAsciiString(text), version);
        return kind == CORBA_tk_null ? nullptr : RefuseKind(kind);
      });
}

}  // namespace

TypeHolder::Ptr TypeHolder::CreateTypeHolder(const TypeHolder& typeHolder, UrlVersion version) {
  const CORBA_TCKind kind = typeHolder.getKind();
  if (version == eUrlVersionNone && kind == tcPropBag &&
      dynamic_cast<const WireObjectHolderV1*>(&typeHolder)) {
    version = eUrlVersion1;
  }
  if (version < eUrlVersion1) version = eUrlVersion3;

  return ForKind(
      kind, [&]<class T>(const T&) { return MakeValueCell<T>(typeHolder, version); },
      [&]() -> Ptr {
        if (kind == tcPropBag) return MakeBagCell(typeHolder, version);
        if (kind == CORBA_tk_any) return MakeCell<CORBA_AnyHolder>(typeHolder);
        VEK_ASSERT(false,
                   "TypeHolder::CreateTypeHolder(const TypeHolder& typeHolder) - Invalid type (%1)",
                   kind);
        return nullptr;
      });
}

TypeHolder::Ptr TypeHolder::CreateTypeHolder(const SAsciiString& bagText, UrlVersion version) {
  return MakeBagCell(bagText, version);
}

// Without this form a literal would make a boolean.
TypeHolder::Ptr TypeHolder::CreateTypeHolder(const char* bagText, UrlVersion version) {
  return MakeBagCell(SAsciiString(bagText), version);
}

// In this factory and the next, one reader takes the reals of every text version.
TypeHolder::Ptr TypeHolder::CreateTypeHolder(const SWCharString& stringValue, CORBA_TCKind kind,
                                             UrlVersion holderVersion, UrlVersion) {
  return ForKind(
      kind,
      [&]<class T>(T value) -> Ptr {
        if constexpr (kIsText<T>) {
          return CreateTypeHolder(stringValue, eUrlVersion3);
        } else {
          if (!stringValue.empty() && !ReadNumber(WideText(stringValue), value)) return nullptr;
          return CreateTypeHolder(value, holderVersion);
        }
      },
      [&] {
        if (kind != tcPropBag && kind != kOldBagKind) return RefuseKind(kind);
        const auto text = BagTextFromWide(stringValue, "TypeHolder::CreateTypeHolder()");
        return text ? MakeBagCell(*text, holderVersion) : nullptr;
      });
}

TypeHolder::Ptr TypeHolder::CreateTypeHolder(const char* valueBegin, const char* valueEnd,
                                             const char* flagsBegin, const char* flagsEnd,
                                             UrlVersion holderVersion, UrlVersion) {
  return MakeRecordCell({valueBegin, valueEnd}, {flagsBegin, flagsEnd}, holderVersion, nullptr);
}

TypeHolder::Ptr MakeRecordCell(NarrowText value, NarrowText flags,
                               TypeHolder::UrlVersion holderVersion, CellSlab* slab) {
  const std::uint32_t word = ReadFlagWord(flags.begin(), flags.end());
  const bool isBag = word & CWireObject::FlagOf(CWireObject::ePropBag);
  const CORBA_TCKind kind =
      isBag ? tcPropBag : static_cast<CORBA_TCKind>(word & TypeHolder::BITMASK_KIND);

  TypeHolder::Ptr cell = MakeCellOfKind(value, kind, holderVersion, slab);
  if (cell) cell->setFlag(word & ~TypeHolder::BITMASK_KIND);
  return cell;
}

}  // namespace Veklibhelper500
