#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "platform/base/export.h"
#include "platform/base/ref_count.h"
#include "platform/base/string.h"
#include "platform/broker/any.h"
#include "platform/windows/variant.h"

namespace Veklibhelper500 {

// The kind of a cell that holds a nested bag.
inline constexpr CORBA_TCKind tcPropBag = static_cast<CORBA_TCKind>(63);

// A cell: the value of one property, with a flag word. Bits 0-5 of the word are the value's kind
// and never change, bits 6-11 count versions in memory, and bits 16-31 are the property's flags
// (see `CWireObject::EnumPropOptions`).
//
// Bags share cells and a cell has no lock, so only a cell's sole holder may change it. Misuse is
// reported as an assertion; nothing here throws for it.
class VEK_API TypeHolder : public Nimbra500::CRefCount {
 public:
  // The text encoding of a bag, and the class of cell that goes with it.
  enum UrlVersion : int { eUrlVersionNone, eUrlVersion1, eUrlVersion2, eUrlVersion3 };

  static constexpr std::uint32_t BITMASK_NOTVERSIONDELTA = 0xFFFFF03F;
  static constexpr std::uint32_t BITMASK_KIND = 0x3F;
  static constexpr std::uint32_t BITMASK_VERSIONDELTA = 0xFC0;
  static constexpr std::uint32_t STARTBIT_VERSIONDELTA = 6;
  static constexpr std::uint32_t BITMASK_UNUSED = 0xF000;
  static constexpr std::uint32_t BITMASK_PROPFLAGS = 0xFFFF0000;
  static constexpr std::uint32_t STARTBIT_PROPFLAGS = 16;
  static constexpr std::uint32_t BIT_PROPENCRYPTED = 23;

  using Ptr = Nimbra500::CSmartRefCountPtr<TypeHolder>;
  using ConstPtr = Nimbra500::CSmartRefCountPtr<const TypeHolder>;

  explicit TypeHolder(CORBA_TCKind kind) { setKind(kind); }
  TypeHolder(const TypeHolder&) = default;

  // Takes the value and flags of a cell of the same kind; any other changes nothing.
  virtual TypeHolder& operator=(const TypeHolder& other) = 0;

  // Quicker than the base's for a sole holder, at the price that cells cannot use `TryAddRef`.
  std::int32_t release() const override;

  // The flag word.

  CORBA_TCKind getKind() const { return static_cast<CORBA_TCKind>(m_word & BITMASK_KIND); }

  // The word without the kind.
  int getFlag(bool withoutVersionDelta = false) const {
    return m_word & ~(BITMASK_KIND | (withoutVersionDelta ? BITMASK_VERSIONDELTA : 0));
  }

  // Replaces all but the kind, so the version delta too.
  void setFlag(int newFlag) {
    if (newFlag & BITMASK_KIND) Report("(newFlag & BITMASK_KIND) == 0");
    m_word = (m_word & BITMASK_KIND) | (newFlag & ~BITMASK_KIND);
  }
  void clearFlag() { m_word &= BITMASK_KIND; }

  // `bit` is 16 to 31.
  void setPropBit(short bit) { m_word |= CheckPropBit(bit) ? 1u << bit : 0; }
  void unsetPropBit(short bit) { m_word &= ~(CheckPropBit(bit) ? 1u << bit : 0); }
  bool isPropBitSet(short bit) const {
    CheckPropBit(bit);
    return (m_word >> (bit & 31)) & 1;
  }

  unsigned short getVersionDelta() const {
    return (m_word & BITMASK_VERSIONDELTA) >> STARTBIT_VERSIONDELTA;
  }
  void setVersionDelta(unsigned short newVersionDelta);

  // Both reach into a nested bag.
  virtual bool TestEncryptedFlag() const;
  virtual void ClearFlags(std::uint32_t flagMask);

  // Conversions. One that fails leaves the cell as it was. A VARIANT to be filled must be
  // initialised; its old value is freed.

  virtual bool ToAny(CORBA_Any& out, UrlVersion version) const = 0;
  virtual bool ToVariant(VARIANT& out) const = 0;
  virtual bool ToString(Nimbra500::SWCharString& out) const = 0;
  virtual bool FromAny(const CORBA_Any& any) = 0;
  virtual bool FromVariant(const VARIANT& variant) = 0;
  virtual bool FromString(const Nimbra500::SWCharString& text) = 0;

  // Orders values, not flags. A cell of another kind, or null, gives -1 and an assertion.
  virtual int compare(const TypeHolder* p) const;
  virtual int compareNoCase(const TypeHolder* p) const;

  bool operator==(const TypeHolder& other) const { return compare(&other) == 0; }
  bool operator<(const TypeHolder& other) const { return compare(&other) < 0; }
  bool operator>(const TypeHolder& other) const { return compare(&other) > 0; }
  bool operator<=(const TypeHolder& other) const { return compare(&other) <= 0; }
  bool operator>=(const TypeHolder& other) const { return compare(&other) >= 0; }

  // An estimate in bytes, by a formula that is the same on every platform.
  virtual std::size_t getSize() const;

  // Records. The flags written are (word | orFlags) & mask.

  // Appends "&key=value,flags" in the form of this cell's class.
  virtual void EncodeAndAppendToString(Nimbra500::SAsciiString& out, int id, std::uint32_t mask,
                                       std::uint32_t orFlags) const = 0;
  virtual void EncodeAndAppendToString(Nimbra500::SAsciiString& out, int id) const;

  // The same in the form of a text of `version`, 2 or 3, whatever the class. Bags write with this.
  virtual void AppendRecord(Nimbra500::SAsciiString& out, int id, std::uint32_t mask,
                            std::uint32_t orFlags, UrlVersion version) const;

  // Appends the ",flags,kind" that ends a V1 record.
  virtual void AppendStringFlagKind(Nimbra500::SWCharString& out, std::uint32_t mask) const;
  virtual void AppendStringFlagKind(Nimbra500::SWCharString& out) const;

  // A flag word to "," and its digits, and the digits back. Bits 12 and 13 are lost. The digits are
  // not those of standard Base64, and reading does not check them.
  static void Int32uToBase64(Nimbra500::SAsciiString& out, std::uint32_t value);
  static std::uint32_t Base64ToInt32u(const char* begin, const char* end);

  // The id that a record's key stands for. A name that is new gets a dynamic id.
  static int DecodePropertyId(const char* begin, const char* end, UrlVersion textVersion);

  // Factories. The result is null when no cell can be made, for lack of memory too.

  // From a value. Version 0 makes what version 1 does.
  static Ptr CreateTypeHolder(std::int32_t value, UrlVersion version);
  static Ptr CreateTypeHolder(std::uint32_t value, UrlVersion version);
  static Ptr CreateTypeHolder(std::int16_t value, UrlVersion version);
  static Ptr CreateTypeHolder(std::uint16_t value, UrlVersion version);
  static Ptr CreateTypeHolder(std::int64_t value, UrlVersion version);
  static Ptr CreateTypeHolder(float value, UrlVersion version);
  static Ptr CreateTypeHolder(double value, UrlVersion version);
  static Ptr CreateTypeHolder(bool value, UrlVersion version);
  static Ptr CreateTypeHolder(const char16_t* value, UrlVersion version);
  static Ptr CreateTypeHolder(const Nimbra500::SWCharString& value, UrlVersion version);
  static Ptr CreateTypeHolder(const char* value);

  // A clone, flags included. Version 0 makes what version 3 does, but keeps a V1 nested bag V1.
  static Ptr CreateTypeHolder(const TypeHolder& typeHolder, UrlVersion version);

  // An any of a type that has no cell class, a narrow string included, is kept whole.
  static Ptr CreateTypeHolder(const CORBA_Any& any);
  static Ptr CreateTypeHolder(const VARIANT& var);

  // A nested bag, from its text.
  static Ptr CreateTypeHolder(const Nimbra500::SAsciiString& bagText, UrlVersion version);
  static Ptr CreateTypeHolder(const char* bagText, UrlVersion version);

  // From the unescaped value of a V1 record.
  static Ptr CreateTypeHolder(const Nimbra500::SWCharString& stringValue, CORBA_TCKind kind,
                              UrlVersion holderVersion, UrlVersion textVersion);

  // From the value and flags of a V2 or V3 record.
  static Ptr CreateTypeHolder(const char* valueBegin, const char* valueEnd, const char* flagsBegin,
                              const char* flagsEnd, UrlVersion holderVersion,
                              UrlVersion textVersion);

 protected:
  ~TypeHolder() override = default;

  void setKind(CORBA_TCKind type) {
    if (type & ~BITMASK_KIND) Report("(type & ~BITMASK_KIND) == 0");
    m_word = (m_word & ~BITMASK_KIND) | (type & BITMASK_KIND);
  }

  void FlagsToBase64(Nimbra500::SAsciiString& out, std::uint32_t mask, std::uint32_t orFlags) const;

  // Appends "&" and the key, then "=" if `hasValue`, which is also the result.
  static bool EncodePropertyId(Nimbra500::SAsciiString& out, int id, bool hasValue);
  static void EncodePropertyId_V2(Nimbra500::SAsciiString& out, int id);

 private:
  [[gnu::cold]] static void Report(const char* expression, int line = __builtin_LINE());

  static bool CheckPropBit(short bit) {
    if (bit >= 16 && bit < 32) return true;
    Report("bit >= STARTBIT_PROPFLAGS && bit < 32");
    return false;
  }

  std::uint32_t m_word = 0;
};

// The cell for a value of type T. Use it by the names below.
template <class T>
class VEK_API ValueHolder : public TypeHolder {
 public:
  using Result = std::conditional_t<std::is_arithmetic_v<T>, T, const T&>;

  ValueHolder();
  explicit ValueHolder(T value);
  ValueHolder(const ValueHolder&) = default;

  // A cell of another kind gives the default value and an assertion.
  explicit ValueHolder(const TypeHolder& other);

  TypeHolder& operator=(const TypeHolder& other) override;
  ValueHolder& operator=(const ValueHolder& other);

  Result value() const { return m_value; }
  void setValue(T value) { m_value = std::move(value); }

  // `FromAny` wants exactly the cell's type. `FromVariant` converts between numbers and booleans
  // and from text to them. A 64-bit cell refuses VARIANTs, and an any cell all but `ToAny`.
  bool ToAny(CORBA_Any& out, UrlVersion version) const override;
  bool ToVariant(VARIANT& out) const override;
  bool ToString(Nimbra500::SWCharString& out) const override;
  bool FromAny(const CORBA_Any& any) override;
  bool FromVariant(const VARIANT& variant) override;
  bool FromString(const Nimbra500::SWCharString& text) override;

  // NaN on either side gives 1. An any cell equals nothing, not even itself.
  int compare(const TypeHolder* p) const override;
  int compareNoCase(const TypeHolder* p) const override;

  std::size_t getSize() const override;

  // An any cell has no record and appends nothing.
  using TypeHolder::EncodeAndAppendToString;
  void EncodeAndAppendToString(Nimbra500::SAsciiString& out, int id, std::uint32_t mask,
                               std::uint32_t orFlags) const override;
  void AppendRecord(Nimbra500::SAsciiString& out, int id, std::uint32_t mask, std::uint32_t orFlags,
                    UrlVersion version) const override;

 protected:
  ~ValueHolder() override = default;

 private:
  T m_value{};
};

using LongHolder = ValueHolder<std::int32_t>;
using ULongHolder = ValueHolder<std::uint32_t>;
using ShortHolder = ValueHolder<std::int16_t>;
using UShortHolder = ValueHolder<std::uint16_t>;
using LongLongHolder = ValueHolder<std::int64_t>;
using FloatHolder = ValueHolder<float>;
using DoubleHolder = ValueHolder<double>;
using BoolHolder = ValueHolder<bool>;
using SWCharStringHolder = ValueHolder<Nimbra500::SWCharString>;
using CORBA_AnyHolder = ValueHolder<CORBA_Any>;

extern template class ValueHolder<std::int32_t>;
extern template class ValueHolder<std::uint32_t>;
extern template class ValueHolder<std::int16_t>;
extern template class ValueHolder<std::uint16_t>;
extern template class ValueHolder<std::int64_t>;
extern template class ValueHolder<float>;
extern template class ValueHolder<double>;
extern template class ValueHolder<bool>;
extern template class ValueHolder<Nimbra500::SWCharString>;
extern template class ValueHolder<CORBA_Any>;

// What a string adds to `getSize`.
VEK_API std::size_t GetStringAllocSize(const Nimbra500::SWCharString& text);
VEK_API std::size_t GetStringAllocSize(const Nimbra500::SAsciiString& text);

// Orders by unsigned byte.
VEK_API bool operator<(const CORBA_String_var& left, const CORBA_String_var& right);

}  // namespace Veklibhelper500
