#pragma once

#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/base/number_text.h"
#include "veklibhelper/typeholder.h"
#include "veklibhelper/values/cell_slab.h"

// The cell classes of version-1 and version-2 bags, and the choice between the classes.
namespace Veklibhelper500 {

// Its own record is keyed by name and always has a value.
template <class T>
class ValueHolderV2 : public ValueHolder<T> {
 public:
  using ValueHolder<T>::ValueHolder;
  using ValueHolder<T>::operator=;
  using TypeHolder::EncodeAndAppendToString;

  void EncodeAndAppendToString(Nimbra500::SAsciiString& out, int id, std::uint32_t mask,
                               std::uint32_t orFlags) const override {
    this->AppendRecord(out, id, mask, orFlags, TypeHolder::eUrlVersion2);
  }
};

// Its own texts have six digits.
template <class Real>
class RealHolderV1 : public ValueHolderV2<Real> {
 public:
  using ValueHolderV2<Real>::ValueHolderV2;
  using ValueHolderV2<Real>::operator=;
  using TypeHolder::EncodeAndAppendToString;

  bool ToString(Nimbra500::SWCharString& out) const override {
    out = Nimbra500::SWCharStringConv::ToString(this->value(), kPrecision);
    return true;
  }

  void EncodeAndAppendToString(Nimbra500::SAsciiString& out, int id, std::uint32_t mask,
                               std::uint32_t orFlags) const override {
    this->EncodePropertyId_V2(out, id);
    Nimbra500::NeutralString::FromNumber(out, this->value(), kPrecision);
    this->FlagsToBase64(out, mask, orFlags);
  }

 private:
  static constexpr int kPrecision = 6;
};

using LongHolderV2 = ValueHolderV2<std::int32_t>;
using ULongHolderV2 = ValueHolderV2<std::uint32_t>;
using ShortHolderV2 = ValueHolderV2<std::int16_t>;
using UShortHolderV2 = ValueHolderV2<std::uint16_t>;
using LongLongHolderV2 = ValueHolderV2<std::int64_t>;
using FloatHolderV2 = ValueHolderV2<float>;
using DoubleHolderV2 = ValueHolderV2<double>;
using BoolHolderV2 = ValueHolderV2<bool>;
using SWCharStringHolderV2 = ValueHolderV2<Nimbra500::SWCharString>;
using FloatHolderV1 = RealHolderV1<float>;
using DoubleHolderV1 = RealHolderV1<double>;

// Null when there is no memory.
template <class Holder, class... Source>
TypeHolder::Ptr MakeCell(Source&&... source) try {
  return Nimbra500::MakeRef<Holder>(std::forward<Source>(source)...);
} catch (const std::bad_alloc&) {
  return nullptr;
}

// The same, in `slab` unless that is null.
template <class Holder, class Source>
TypeHolder::Ptr MakeCellIn(CellSlab* slab, Source&& source) {
  if (slab) return slab->Make<Holder>(std::forward<Source>(source));
  return MakeCell<Holder>(std::forward<Source>(source));
}

// The cell for a T in a bag of `version`, made from a value or from another cell.
template <class T, class Source>
TypeHolder::Ptr MakeValueCell(Source&& source, TypeHolder::UrlVersion version,
                              CellSlab* slab = nullptr) {
  if (version >= TypeHolder::eUrlVersion3) {
    return MakeCellIn<ValueHolder<T>>(slab, std::forward<Source>(source));
  }
  if constexpr (std::is_floating_point_v<T>) {
    if (version < TypeHolder::eUrlVersion2) return MakeCellIn<RealHolderV1<T>>(slab, source);
  }
  return MakeCellIn<ValueHolderV2<T>>(slab, std::forward<Source>(source));
}

}  // namespace Veklibhelper500
